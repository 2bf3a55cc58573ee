#!/usr/bin/python3
"""permitd serving another gRPC stack: 2,000 calls over 50 connections of
Python's gRPC, all of which must succeed through the connection guard.

Usage: python_clients.py PERMITD
"""
import re
import subprocess
import sys
import threading

import grpc

CONNECTIONS = 50
CALLS = 2000
# CheckIsNeedGuide takes an empty message, which encodes as no bytes.
METHOD = "/license.LicenseManager/CheckIsNeedGuide"


def main():
    service = subprocess.Popen([sys.argv[1], "--listen", "127.0.0.1:0"],
                               stdout=subprocess.PIPE, text=True)
    try:
        line = service.stdout.readline()
        found = re.search(r" event=start .*\blisten=(\S+)", line)
        if not found:
            print("permitd did not start: " + line.strip())
            return 1
        address = found.group(1)
        # The service logs each call: its output is read so that it never
        # waits on a full pipe.
        threading.Thread(target=service.stdout.read, daemon=True).start()
        failures = []
        lock = threading.Lock()

        def client(calls):
            # A channel of its own each, on a connection of its own.
            with grpc.insecure_channel(address, options=[("grpc.use_local_subchannel_pool", 1)]) as channel:
                call = channel.unary_unary(METHOD)
                for _ in range(calls):
                    try:
                        call(b"", timeout=30)
                    except grpc.RpcError as e:
                        with lock:
                            failures.append(f"{e.code()}: {e.details()}")

        threads = [threading.Thread(target=client, args=(CALLS // CONNECTIONS,))
                   for _ in range(CONNECTIONS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print(f"{CALLS} calls over {CONNECTIONS} connections: {len(failures)} failed")
        for f in failures[:5]:
            print("  " + f)
        return 1 if failures else 0
    finally:
        service.terminate()
        service.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Walks through permitctl's main job against a local permitd.

Starts permitd on a free loopback port, writes a config/license.conf that
points at it in a scratch working directory, and runs permitctl there:
first-run setup and login (answered through a pseudo-terminal), the license
commands and the user commands. The verification codes are read from what
permitd prints. The token cache written is the real one, /var/run/zelc.token.

Usage: tour.py BUILD_DIR
"""

import os
import pty
import re
import secrets
import select
import shlex
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
PERMITCTL = os.path.join(BUILD, "src", "permitctl")
PERMITD = os.path.join(BUILD, "src", "permitd", "permitd")
SECRET_FLAGS = {"--password", "--oldPassword", "--newPassword"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_echo_off(fd):
    """Waits until the program has turned echo off, so a password typed
    into the terminal is never shown."""
    deadline = time.time() + 10
    while time.time() < deadline:
        if not termios.tcgetattr(fd)[3] & termios.ECHO:
            return
        time.sleep(0.01)
    sys.exit("the password prompt did not turn echo off")


def banner(text):
    print(f"\n\033[1m### {text}\033[0m", flush=True)


class Tour:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="permitctl-tour-")
        self.codes = os.path.join(self.work, "codes.txt")
        self.port = free_port()
        os.makedirs(os.path.join(self.work, "config"))
        with open(os.path.join(self.work, "config", "license.conf"), "w") as f:
            f.write(f"api:\n  grpc_m: 127.0.0.1:{self.port}\n")
        self.log = open(os.path.join(self.work, "permitd.log"), "w")
        self.server = subprocess.Popen(
            [PERMITD, "--listen", f"127.0.0.1:{self.port}", "--code-file", self.codes],
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 20
        while time.time() < deadline:
            with open(os.path.join(self.work, "permitd.log")) as f:
                if re.search(r"permitd listening|event=start", f.read()):
                    break
            if self.server.poll() is not None:
                sys.exit("permitd did not start; see " + self.log.name)
            time.sleep(0.05)
        else:
            sys.exit("permitd did not start in time")

    def code_for(self, email, seen):
        """The newest verification code permitd made for `email`."""
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                with open(self.codes) as f:
                    found = re.findall(
                        r"(?:verification code for |event=code email=)(\S*?):? (?:code=)?(\d+)",
                        f.read())
            except FileNotFoundError:
                found = []
            mine = [c for (e, c) in found if e == email]
            if len(mine) > seen:
                return mine[-1]
            time.sleep(0.05)
        sys.exit(f"no verification code for {email}")

    def run(self, *args, answers=()):
        """Runs permitctl on a pseudo-terminal, answering prompts in order.

        `answers` holds (prompt text, reply or callable giving the reply).
        Returns everything the program printed."""
        shown = list(args)
        for i in range(1, len(shown)):
            if shown[i - 1] in SECRET_FLAGS:
                shown[i] = "********"
        print(f"$ permitctl {shlex.join(shown)}", flush=True)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.work)
            os.execv(PERMITCTL, [PERMITCTL, *args])
        out = b""
        pending = list(answers)
        while True:
            r, _, _ = select.select([fd], [], [], 30)
            if not r:
                os.kill(pid, signal.SIGKILL)
                sys.exit("permitctl did not answer in time")
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
            sys.stdout.write(chunk.decode(errors="replace"))
            sys.stdout.flush()
            while pending and pending[0][0].encode() in out.split(b"\x00")[-1]:
                prompt, reply = pending.pop(0)
                if callable(reply):
                    reply = reply()
                if "Password" in prompt:
                    wait_for_echo_off(fd)
                os.write(fd, reply.encode() + b"\n")
                out += b"\x00"
        _, status = os.waitpid(pid, 0)
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            sys.exit(f"permitctl {' '.join(args)} failed with status {code}")
        return out.decode(errors="replace").replace("\x00", "")

    def stop(self):
        self.server.send_signal(signal.SIGTERM)
        self.server.wait(timeout=10)


def main():
    for path in (PERMITCTL, PERMITD):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is not built")
    tour = Tour()
    admin_password = secrets.token_urlsafe(12)
    new_password = secrets.token_urlsafe(12)
    try:
        banner(f"permitd is listening on 127.0.0.1:{tour.port}; working directory {tour.work}")

        banner("First run: the setup guide creates the administrator and logs in")
        tour.run("license", "list", answers=[
            ("Enter Admin Email: ", "admin@example.com"),
            ("Enter Email Verification Code: ", lambda: tour.code_for("admin@example.com", 0)),
            ("Enter Admin Username: ", "admin"),
            ("Enter Admin Password: ", admin_password),
        ])

        banner("Licenses")
        tour.run("license", "create", "--app", "tarvo", "--type", "trial", "--periodUnit", "day",
                 "--periodLength", "30", "--deviceID", "dev-001", "--tarvoMaxServiceNodes", "4",
                 "--tarvoMaxClients", "50")
        tour.run("license", "create", "--app", "morvane", "--type", "official", "--periodUnit",
                 "unlimited", "--deviceID", "dev-002", "--morvMaxMonitoringClients", "20")
        listing = tour.run("license", "list")
        keys = re.findall(r"^([A-Z0-9]{5}(?:-[A-Z0-9]{5})+)\s", listing, re.M)
        tour.run("license", "config", "default", "get")
        tour.run("license", "export", "--key", keys[0])
        tour.run("license", "invalidate", "--key", keys[0])
        tour.run("license", "list", "--status", "inactive")
        tour.run("license", "restore", "--key", keys[0])
        tour.run("license", "delete", "--key", keys[1])
        tour.run("license", "list", "--page", "1", "--pageSize", "5")

        banner("Users")
        tour.run("user", "info")
        tour.run("user", "email", "send", "--email", "ops@example.com")
        tour.run("user", "create", "regular", "--email", "ops@example.com", "--username", "ops",
                 "--password", secrets.token_urlsafe(12), "--realName", "Ops Person",
                 "--countryCode", "1", "--phoneNumber", "5550104477",
                 answers=[("Enter email verification code: ",
                           lambda: tour.code_for("ops@example.com", 1))])
        users = tour.run("user", "list", "regular")
        ids = re.findall(r"^(\S+)\s+ops\s", users, re.M)
        tour.run("user", "update", "regular", "--accountID", ids[0], "--realName", "Ops Team")
        tour.run("user", "list", "regular", "--name", "ops")
        tour.run("user", "delete", "regular", "--accountID", ids[0])
        tour.run("user", "password", "change", "--oldPassword", admin_password,
                 "--newPassword", new_password)

        # A new password ends every session begun before it, this one too.
        banner("Logging in again with the new password")
        tour.run("user", "login", "--username", "admin", "--password", new_password)
        tour.run("user", "info")
        tour.run("user", "logout")
        banner("Tour finished")
    finally:
        tour.stop()


if __name__ == "__main__":
    main()

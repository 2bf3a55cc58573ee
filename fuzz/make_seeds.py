#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/, one small file per case.

The cases are taken from the modules' own unit tests, so that fuzzing starts
from inputs that already reach the interesting paths. Files found by fuzzing
(crash regressions) are added by hand beside these and are not touched.
"""
import base64
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, data):
    if isinstance(data, str):
        data = data.encode()
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    name = "seed-" + hashlib.sha1(data).hexdigest()[:12]
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# Token cache content.
for c in [
    b"null", b" \t\r\nnull\n", b"{}",
    b'{"AccessToken":"a","RefreshToken":"r"}',
    b' {"accesstoken":"a", "REFRESHTOKEN":"r"} ',
    b'{"AccessToken":"a","AccessToken":null,"RefreshToken":null}',
    b'{"Other":{"AccessToken":5},"List":[1,{}],"AccessToken":"a","Access_Token":7}',
    b'{"AccessToken":"x\\"y\\\\z\\u00e9\\n"}',
    b'{"AccessToken":"a\xffb"}', b'{"AccessToken":"\xed\xa0\x80"}',
    b'{"AccessToken":"\\ud800x"}', b'{"AccessToken":"\\udc00\\ud83d\\ude00"}',
    b'{"AccessToken":"a"} x', b"{} {}", b"[1]", b'{"AccessToken":5}',
    b"<&>\xe2\x80\xa8\x00\xf0\x9f\x98\x80\xc3",
]:
    put("fuzz_token_json", c)


def b64(s):
    return base64.urlsafe_b64encode(s.encode()).rstrip(b"=").decode()


HS256 = '{"alg":"HS256","typ":"JWT"}'
for header, claims in [
    (HS256, '{"exp":1700000001}'), (HS256, '{"exp":"1.8e9"}'), (HS256, '{"exp":1700000000.9}'),
    (HS256, '{"exp":null}'), (HS256, '{"exp":1e400}'), (HS256, '{"EXP":4102444800,"exp":1}'),
    (HS256, '{"exp":4102444800,"aud":["a","b"],"iss":"x","nbf":"1","iat":2}'),
    (HS256, '{"exp":4102444800,"aud":5}'), (HS256, '{"exp":18446744073709551615}'),
    (HS256, '{"exp":-9223372036854775808}'),
    ('{"alg":"none"}', '{"exp":4102444800}'), ('{"alg":"hs256"}', '{"exp":4102444800}'),
]:
    put("fuzz_token_freshness", b64(header) + "." + b64(claims) + ".sig")
put("fuzz_token_freshness", b64('{"alg":"none"}') + "." + b64('{"exp":4102444800}') + ".")
put("fuzz_token_freshness", "a.b.c.d")
put("fuzz_token_freshness", "eyJhbGciOiJIUzI1NiJ9=.e30.x")

# license.conf content, optionally followed by NUL and a key.
for c in [
    "api:\n  grpc_m: 10.0.0.5:9000\n", "API:\n  GRPC_M: host:1\n", "api.grpc_m: flat:2\napi:\n  grpc_m: nested:3\n",
    "api:\n  grpc_m: 8080\n", "api:\n  grpc_m: 1.5e3\n", "api:\n  grpc_m: true\n", "api:\n  grpc_m: ~\n",
    "api:\n  grpc_m: [a, b]\n", "api: &a\n  grpc_m: x\nother: *a\n", "# only a comment\n", "",
    "- a\n- b\n", "api: [unclosed\n", "a: &x [*x]\n", "api:\n  grpc_m: !!str 0x1F\n",
    "api:\n  grpc_m: 'quoted'\n\0api.GRPC_M", "db:\n  port: 5432\n\0db.port", "x: {y: {z: 1}}\n\0X.Y.Z",
]:
    put("fuzz_config_file", c)

# Integer flag values.
for c in ["0", "10", "010", "0x1F", "0X_1f", "0o17", "0b101", "1_000", "-2147483648", "+2147483647",
          "2147483648", "-2147483649", "18446744073709551615", "18446744073709551616", "1__0", "_1",
          "1_", "0x", "0b2", "99999999999999999999x", "-", "", " 1", "00"]:
    put("fuzz_int_syntax", c)

# Argument lists, split at NUL.
for args in [
    [], ["-h"], ["license"], ["license", "list", "--page", "2", "--name=x", "--dry"],
    ["license", "list", "--length", "-0x10", "--page=0b11", "--dry=false", "extra"],
    ["license", "list", "--page", "x"], ["license", "list", "--nope"], ["license", "list", "-x"],
    ["license", "list", "---a"], ["license", "list", "--=a"], ["license", "list", "--name"],
    ["license", "delete"], ["license", "delete", "--key="], ["license", "list", "--help=false"],
    ["licence"], ["help", "license", "list"], ["help", "nothing"], ["completion", "bash"],
    ["completion", "fish", "--no-descriptions"], ["user", "login", "--", "--name", "y"],
    ["license", "list", "--name", "fail"], ["user", "nothing", "-h"],
]:
    put("fuzz_cli_args", "\0".join(args))

# Typed words.
for c in ["alice\n", "  alice  \r\nbob\n", "\n", "\r\n", "", "alice bob\nnext\n", "alice \xc3\xa9x\n",
          "a \xc3\n", "a\rb\n", "\t\v\f word", "w1\nw2\n\nw3"]:
    put("fuzz_word_reader", c.encode("latin-1"))

# Service times.
for c in ["2025-03-01T12:00:00Z", "0001-01-01T00:00:00Z", "0001-06-30T12:00:00+08:00",
          "2025-03-01T12:00:00.123456789+05:30", "9999-12-31T23:59:59-23:59", "0000-01-01T00:00:00+23:59",
          "2024-02-29t00:00:00z", "2023-02-29T00:00:00Z", "2025-03-01T12:00:60Z", "never", "",
          "2025-03-01 12:00:00Z", "2025-03-01T12:00:00.Z", "2025-11-02T05:30:00Z"]:
    put("fuzz_display_time", c)

# Tables.
for c in ["LicenseKey\tApp\tType\tStatus\tCreator\tExpiration\n",
          "a\tbb\tccc\nddd\te\tf\n", "\xc3\xa9\t\xe4\xb8\xad\tx\n\xff\xfe\tyy\n", "no tabs\n\nat all",
          "a\t\t\tb\n\t\n", "k\tv\nwith\nnewline\tx\n"]:
    put("fuzz_table_writer", c.encode("latin-1"))

# Suggested export paths, optionally with NUL and a key.
for c in ["", "/var/lib/license/out.key", "dir/", "..", ".", "a/..", "plain.key", "/", "x\0abc",
          "//\0k2", "a/b/c/.\0key"]:
    put("fuzz_export_file_name", c)


# Protobuf wire encoding, enough for the list replies.
def varint(n):
    out = b""
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def field(num, value):
    if isinstance(value, int):
        return varint(num << 3) + varint(value & 0xFFFFFFFFFFFFFFFF)
    if isinstance(value, str):
        value = value.encode()
    return varint(num << 3 | 2) + varint(len(value)) + value


def detail(key, app, typ, exp, status, creator, tarvo=False):
    m = field(1, key) + field(2, app) + field(3, typ) + field(4, "2025-01-01T00:00:00Z")
    m += field(5, "day") + field(6, 7) + field(7, exp) + field(8, creator) + field(11, status)
    if tarvo:
        m += field(12, field(1, 3) + field(2, 10))
    else:
        m += field(13, field(1, 5))
    return m


put("fuzz_license_list_reply", b"")
put("fuzz_license_list_reply", field(1, 2) + field(2, 1) + field(3, 10))
put("fuzz_license_list_reply",
    field(1, 3) + field(2, 2) + field(3, 0)
    + field(4, detail("K-1", "tarvo", "trial", "2025-03-01T12:00:00Z", "active", "kelto", True))
    + field(4, detail("K-2", "morvane", "official", "0001-01-01T00:00:00Z", "inactive", "a\tb"))
    + field(4, detail("K\n3", "tarvo", "trial", "never", "active", "")))
put("fuzz_license_list_reply", field(1, -1) + field(4, detail("", "", "", "", "", "")) + field(99, "unknown"))


def user(uid, email, name, role, created, real, phone):
    return (field(1, uid) + field(2, email) + field(3, name) + field(4, role) + field(5, created)
            + field(6, real) + field(7, phone))


put("fuzz_user_list_reply", b"")
put("fuzz_user_list_reply",
    field(1, 2) + field(2, 1) + field(3, 10)
    + field(4, user("1", "a@x", "alice", 2, "2025-03-01T12:00:00Z", "Alice", "123"))
    + field(4, user("2", "b@x", "bob", -1, "", "", ""))
    + field(4, user("3", "c@x", "\xe4\xb8\xad", 0, "bad", "x\ty", "")))

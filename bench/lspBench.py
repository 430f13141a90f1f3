#!/usr/bin/env python3
"""Times plavec-lab lsp as an editor drives it, printing two figures:
  open SOURCE RUNS: seconds from sending didOpen of SOURCE to its diagnostics
                    (the median of RUNS opens in one server)
  key  SOURCE RUNS: milliseconds from one keystroke's didChange (a character
                    typed, then taken back) to its diagnostics, in SOURCE
                    (the median of RUNS keystrokes)
Usage: lspBench.py PLAVEC-LAB open|key SOURCE RUNS"""
import json
import statistics
import subprocess
import sys
import time


def send(proc, message):
    body = json.dumps(message).encode()
    proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    proc.stdin.flush()


def receive(proc):
    length = 0
    while True:
        line = proc.stdout.readline()
        if line in (b"\r\n", b"\n", b""):
            break
        name, _, value = line.decode().partition(":")
        if name.lower() == "content-length":
            length = int(value)
    return json.loads(proc.stdout.read(length))


def diagnostics(proc, uri, version):
    while True:
        m = receive(proc)
        if m.get("method") == "textDocument/publishDiagnostics" and \
                m["params"]["uri"] == uri and m["params"].get("version") == version:
            return m["params"]["diagnostics"]


def main():
    lab, mode, source, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    text = open(source, encoding="latin-1").read()
    proc = subprocess.Popen([lab, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    send(proc, {"jsonrpc": "2.0", "id": 1, "method": "initialize",
                "params": {"processId": None, "rootUri": None, "capabilities": {}}})
    receive(proc)
    send(proc, {"jsonrpc": "2.0", "method": "initialized", "params": {}})
    times = []
    if mode == "open":
        for k in range(runs):
            uri = "file:///bench%d.sbn" % k
            t0 = time.perf_counter()
            send(proc, {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
                "textDocument": {"uri": uri, "languageId": "sbn", "version": 1, "text": text}}})
            diagnostics(proc, uri, 1)
            times.append(time.perf_counter() - t0)
            send(proc, {"jsonrpc": "2.0", "method": "textDocument/didClose",
                        "params": {"textDocument": {"uri": uri}}})
        print("%.4f" % statistics.median(times))
    else:
        uri = "file:///bench.sbn"
        send(proc, {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
            "textDocument": {"uri": uri, "languageId": "sbn", "version": 1, "text": text}}})
        diagnostics(proc, uri, 1)
        version = 1
        lines = text.count("\n")
        for k in range(runs):
            line = (k * 37) % max(lines, 1)
            for change in ({"range": {"start": {"line": line, "character": 0},
                                      "end": {"line": line, "character": 0}}, "text": " "},
                           {"range": {"start": {"line": line, "character": 0},
                                      "end": {"line": line, "character": 1}}, "text": ""}):
                version += 1
                t0 = time.perf_counter()
                send(proc, {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                    "textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
                diagnostics(proc, uri, version)
                times.append((time.perf_counter() - t0) * 1000)
        print("%.3f" % statistics.median(times))
    send(proc, {"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
    send(proc, {"jsonrpc": "2.0", "method": "exit"})
    proc.wait()


main()

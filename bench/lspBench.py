#!/usr/bin/env python3
"""Times plavec-lab lsp as an editor drives it, printing two figures:
  open SOURCE RUNS: seconds from sending didOpen of SOURCE to its diagnostics
                    (the median of RUNS opens in one server)
  key  SOURCE RUNS: milliseconds from one keystroke's didChange (a character
                    typed, then taken back) to its diagnostics, in SOURCE
                    (the median of RUNS keystrokes)
  change SOURCE RUNS: seconds from one keystroke's didChange in the middle of
                    SOURCE to its diagnostics (the median of RUNS keystrokes)
  ask  SOURCE RUNS: milliseconds from a completion request (a target being
                    typed) and from a hover request, in SOURCE, to their
                    answers: the two medians of RUNS requests each
  burst SOURCE RUNS: milliseconds from a hover request sent in the middle of
                    a burst of 50 keystrokes' didChanges (sent without
                    waiting, at lines spread over SOURCE) to its answer (the
                    median of RUNS bursts)
Usage: lspBench.py PLAVEC-LAB open|key|change|ask|burst SOURCE RUNS"""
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
    elif mode == "burst":
        uri = "file:///bench.sbn"
        send(proc, {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
            "textDocument": {"uri": uri, "languageId": "sbn", "version": 1, "text": text}}})
        diagnostics(proc, uri, 1)
        lines = text.count("\n")
        version = 1
        for k in range(runs):
            for edit in range(50):
                line = (k * 25 + edit // 2) * 997 % max(lines, 1)
                # A character typed at the start of a line, or taken back.
                end = 1 if edit % 2 else 0
                version += 1
                send(proc, {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                    "textDocument": {"uri": uri, "version": version},
                    "contentChanges": [{"range": {"start": {"line": line, "character": 0},
                                                  "end": {"line": line, "character": end}},
                                        "text": "" if end else " "}]}})
                if edit == 24:
                    t0 = time.perf_counter()
                    send(proc, {"jsonrpc": "2.0", "id": 100 + k, "method": "textDocument/hover",
                                "params": {"textDocument": {"uri": uri},
                                           "position": {"line": lines // 2, "character": 1}}})
            # The answer, and the last text's diagnostics (before it or after).
            answered = published = False
            while not (answered and published):
                m = receive(proc)
                if m.get("id") == 100 + k:
                    times.append((time.perf_counter() - t0) * 1000)
                    answered = True
                elif m.get("method") == "textDocument/publishDiagnostics" and \
                        m["params"].get("version") == version:
                    published = True
        print("%.3f" % statistics.median(times))
    elif mode in ("change", "ask"):
        uri = "file:///bench.sbn"
        send(proc, {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
            "textDocument": {"uri": uri, "languageId": "sbn", "version": 1, "text": text}}})
        diagnostics(proc, uri, 1)
        lines = text.split("\n")
        middle = len(lines) // 2
        if mode == "change":
            version = 1
            for k in range(runs):
                for change in ({"range": {"start": {"line": middle, "character": 0},
                                          "end": {"line": middle, "character": 0}}, "text": " "},
                               {"range": {"start": {"line": middle, "character": 0},
                                          "end": {"line": middle, "character": 1}}, "text": ""}):
                    version += 1
                    t0 = time.perf_counter()
                    send(proc, {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                        "textDocument": {"uri": uri, "version": version},
                        "contentChanges": [change]}})
                    diagnostics(proc, uri, version)
                    times.append(time.perf_counter() - t0)
            print("%.4f" % statistics.median(times))
        else:
            # The end of a line with a target (after "L"), and its first word.
            asked = {}
            for method in ("textDocument/completion", "textDocument/hover"):
                asked[method] = []
                for k in range(runs):
                    line = (middle + k * 37) % max(len(lines) - 1, 1)
                    at = lines[line].rfind(" L") + 2 if method.endswith("completion") else 1
                    t0 = time.perf_counter()
                    send(proc, {"jsonrpc": "2.0", "id": 100 + k, "method": method, "params": {
                        "textDocument": {"uri": uri},
                        "position": {"line": line, "character": max(at, 1)}}})
                    while "id" not in receive(proc):
                        pass
                    asked[method].append((time.perf_counter() - t0) * 1000)
            print("%.3f %.3f" % (statistics.median(asked["textDocument/completion"]),
                                 statistics.median(asked["textDocument/hover"])))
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

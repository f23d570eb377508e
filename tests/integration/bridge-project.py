#!/usr/bin/env python3
"""Asks a running plug-in instance for its project through the MCP bridge folder below HOME, as the
outside MCP server does, and prints the names of its Sections, one a line.

usage: bridge-project.py HOME [TIMEOUT_SECONDS]"""

import glob
import json
import os
import sys
import time


def read_json(path):
    """The file's JSON, or None while it is missing, half written or no JSON at all: the caller
    polls, so none of that may end this program."""
    try:
        with open(path, encoding="utf-8-sig") as source:
            return json.load(source)
    except (OSError, ValueError, RecursionError):
        return None


def wait_for_instance(home, deadline):
    """The one instance folder whose requests folder is there (the bridge makes it after the
    instance's own); None when there is not exactly one by the deadline."""
    pattern = os.path.join(home, ".config/HALVERN/MCP/bridge/v1/instances/*")

    while True:
        instances = glob.glob(pattern)

        if len(instances) == 1 and os.path.isdir(os.path.join(instances[0], "requests")):
            return instances[0]

        if time.monotonic() > deadline:
            print("expected one running instance with a requests folder, found %d instances" % len(instances),
                  file=sys.stderr)
            return None

        time.sleep(0.1)


def find_project(value):
    if isinstance(value, dict):
        if "sections" in value:
            return value
        for child in value.values():
            found = find_project(child)
            if found is not None:
                return found
    return None


def section_names(reply):
    """The names of the project's Sections in the answer, or None when it holds no such list."""
    project = find_project(reply)
    sections = project.get("sections") if project is not None else None

    if not isinstance(sections, list):
        return None

    names = [section.get("name") if isinstance(section, dict) else None for section in sections]
    return names if all(isinstance(name, str) for name in names) else None


def main():
    home = sys.argv[1]
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    deadline = time.monotonic() + timeout
    instance = wait_for_instance(home, deadline)

    if instance is None:
        return 1

    now = int(time.time() * 1000)
    # Unique to this call, so that an answer left from an earlier one is never taken for its own.
    request_id = "typing-%d-%d" % (now, os.getpid())
    request = {"format": "halvern-mcp-request", "version": 1, "requestId": request_id,
               "instanceId": os.path.basename(instance), "operation": "get_json",
               "createdAtMs": now, "expiresAtMs": now + 60000}

    # Written under a hidden name and renamed into place, so the bridge never reads half a file.
    staged = os.path.join(instance, "requests", "." + request_id + ".staged")
    try:
        with open(staged, "w", encoding="utf-8") as out:
            json.dump(request, out)
        os.rename(staged, os.path.join(instance, "requests", request_id + ".json"))
    except OSError as error:
        print("could not place the request: %s" % error, file=sys.stderr)
        return 1

    response = os.path.join(instance, "responses", request_id + ".json")
    reply = read_json(response)

    while reply is None:
        if time.monotonic() > deadline:
            state = "unreadable" if os.path.exists(response) else "missing"
            print("no readable answer from the bridge within %g s (the answer is %s)" % (timeout, state), file=sys.stderr)
            return 1
        time.sleep(0.1)
        reply = read_json(response)

    names = section_names(reply)

    if names is None:
        print("no project with named Sections in the answer: %s" % json.dumps(reply)[:500], file=sys.stderr)
        return 1

    for name in names:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())

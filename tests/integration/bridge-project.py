#!/usr/bin/env python3
"""Asks a running plug-in instance for its project through the MCP bridge folder below HOME, as the
outside MCP server does, and prints the names of its Sections, one a line.

usage: bridge-project.py HOME [TIMEOUT_SECONDS]"""

import glob
import json
import os
import sys
import time


def main():
    home = sys.argv[1]
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    instances = glob.glob(os.path.join(home, ".config/HALVERN/MCP/bridge/v1/instances/*"))

    if len(instances) != 1:
        print("expected one running instance, found %d" % len(instances), file=sys.stderr)
        return 1

    instance = instances[0]
    now = int(time.time() * 1000)
    request_id = "typing-%d" % now
    request = {"format": "halvern-mcp-request", "version": 1, "requestId": request_id,
               "instanceId": os.path.basename(instance), "operation": "get_json",
               "createdAtMs": now, "expiresAtMs": now + 60000}

    # Written under a hidden name and renamed into place, so the bridge never reads half a file.
    staged = os.path.join(instance, "requests", "." + request_id + ".staged")
    with open(staged, "w", encoding="utf-8") as out:
        json.dump(request, out)
    os.rename(staged, os.path.join(instance, "requests", request_id + ".json"))

    response = os.path.join(instance, "responses", request_id + ".json")
    deadline = time.monotonic() + timeout

    while not os.path.exists(response):
        if time.monotonic() > deadline:
            print("no answer from the bridge within %g s" % timeout, file=sys.stderr)
            return 1
        time.sleep(0.1)

    with open(response, encoding="utf-8-sig") as answer:
        reply = json.load(answer)

    def find_project(value):
        if isinstance(value, dict):
            if "sections" in value:
                return value
            for child in value.values():
                found = find_project(child)
                if found is not None:
                    return found
        return None

    project = find_project(reply)

    if project is None:
        print("no project in the answer: %s" % json.dumps(reply)[:500], file=sys.stderr)
        return 1

    for section in project["sections"]:
        print(section["name"])
    return 0


if __name__ == "__main__":
    sys.exit(main())

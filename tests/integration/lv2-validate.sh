#!/usr/bin/env bash
# Validates the LV2 bundle's description files against the LV2 vocabularies installed on this
# machine (lv2_validate from lv2-dev, with sord_validate from sordi). Only the errors listed below
# are allowed: the framework writes them and our build step leaves them as they are. Each is the
# message, subject, predicate and object of one error, blank nodes written as _.
#
# usage: lv2-validate.sh PATH/TO/Tessary.lv2

set -u

bundle=${1:?usage: lv2-validate.sh PATH/TO/Tessary.lv2}

for tool in lv2_validate sord_validate; do
    if ! command -v "$tool" > /dev/null 2>&1; then
        echo "lv2-validate: $tool is not installed; not run" >&2
        exit 77
    fi
done

[ -f "$bundle/manifest.ttl" ] || { echo "FAIL: no LV2 bundle at $bundle" >&2; exit 1; }

allowed=$(cat << 'LIST'
Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>|urn:halvern:tessary:UI|http://lv2plug.in/ns/lv2core#extensionData|http://lv2plug.in/ns/extensions/ui#noUserResize
Object not in range <http://lv2plug.in/ns/lv2core#Feature>|urn:halvern:tessary:UI|http://lv2plug.in/ns/lv2core#optionalFeature|http://lv2plug.in/ns/ext/options#interface
Property <urn:halvern:tessary:Program> has no label|_|urn:halvern:tessary:Program|0
Subject not in domain <http://lv2plug.in/ns/lv2core#Port>|urn:halvern:tessary:activeSection|http://lv2plug.in/ns/lv2core#portProperty|http://lv2plug.in/ns/lv2core#enumeration
Use of undefined property|_|urn:halvern:tessary:Program|0
LIST
)

output=$(lv2_validate "$bundle"/*.ttl 2>&1)

# "error: MESSAGE" followed by the subject, predicate and object, one a line (an empty line may
# come first).
found=$(awk '
    /^error: / { if (n) print line; line = substr($0, 8); n = 0; inside = 1; next }
    inside && /^ +[^ ]/ { sub(/^ +/, ""); if ($0 ~ /^b[0-9]+$/) $0 = "_"; line = line "|" $0; if (++n == 3) { print line; n = 0; inside = 0 } }
    END { if (n) print line }
' <<< "$output" | sort)

echo "lv2_validate: $(grep -c '^error: ' <<< "$output") errors"
echo "$found"

unexpected=$(comm -13 <(sort <<< "$allowed") <(sort <<< "$found"))

if [ -n "$unexpected" ]; then
    echo "FAIL: lv2_validate reports errors beyond the framework's own:" >&2
    echo "$unexpected" >&2
    echo "--- lv2_validate output:" >&2
    echo "$output" >&2
    exit 1
fi

grep -q '^Found [0-9]* errors\? among' <<< "$output" \
    || { echo "FAIL: lv2_validate did not run to its summary:" >&2; echo "$output" >&2; exit 1; }

echo "PASS"

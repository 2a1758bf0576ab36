#!/usr/bin/env bash
# Checks that the folders are layers: every #include "folder/..." of a library or the product goes to the
# same or a lower layer. The order is the library stack, lowest first; the product (fulminor/) stands above
# everything and may also use the offline host (tools/) for its picture program. Test, benchmark and fuzz
# programs, and the tools, are not layers and may include anything.
# Usage: scripts/check-layers.sh  (exit 1 and one line per offending include when a layer reaches up)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

layers=(core math datamodel dsp effect plugin gui scripting SkinEngine widgets skin-ui hosting plugin-ui fulminor)

# One grep over the layers' sources, one awk over its lines: "file:line:text".
order="${layers[*]}"
existing=()
for layer in "${layers[@]}"; do [ -d "$layer" ] && existing+=("$layer"); done
grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "${existing[@]}" |
  awk -v order="$order" '
    BEGIN {
      n = split(order, names, " ")
      for (i = 1; i <= n; i++) rank[names[i]] = i
      rank["tools"] = rank["fulminor"]   # the offline host: only the product uses it
      rank["tests"] = n + 1               # test helpers: no library includes them
    }
    {
      split($0, parts, ":")
      file = parts[1]; line = parts[2]
      split(file, path, "/"); layer = path[1]
      text = substr($0, length(file) + length(line) + 3)
      sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]+"/, "", text)
      target = substr(text, 1, index(text, "/") - 1)
      if ((target in rank) && rank[target] > rank[layer]) {
        printf "check-layers: %s:%s: %s includes %s, a higher layer\n", file, line, layer, target > "/dev/stderr"
        bad = 1
      }
    }
    END { exit bad }' || { echo "check-layers: a layer reaches up (order, lowest first: $order)" >&2; exit 1; }
echo "check-layers: every include goes to the same or a lower layer ($order)"

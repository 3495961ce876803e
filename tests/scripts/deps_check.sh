#!/usr/bin/env bash
# scripts/deps finds what the package database does not hold as installed, and asks for nothing else:
# run on a tree of its own with the package tools stood in for (the package database's answer scripted
# per case, apt-get recording what it was asked to install), so no machine's own packages count.
#   deps_check.sh <scripts/deps>
set -euo pipefail
deps=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree whose npm packages are in place: only the Debian packages are checked.
mkdir -p "$work/tree/scripts" "$work/tree/ui/node_modules" "$work/tree/tests/mcp-clients/node_modules" "$work/bin"
cp "$deps" "$work/tree/scripts/deps"
for dir in ui tests/mcp-clients; do
  echo '{}' >"$work/tree/$dir/package.json"
  echo '{}' >"$work/tree/$dir/package-lock.json"
  touch -d '1 hour ago' "$work/tree/$dir/package-lock.json"
  echo '{}' >"$work/tree/$dir/node_modules/.package-lock.json"
done

# The database's answer: every package asked about installed, except as $ANSWERS says ("name status" lines;
# status "absent" leaves it out of the answer, "twice" answers it for two architectures).
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
# dpkg-query -W [-f=<format>] <package>...: one line per package (and architecture) in the format given.
format='${Package}\t${Version}\n'
packages=()
for arg in "$@"; do
  case "$arg" in
    -W) ;;
    -f=*|--showformat=*) format=${arg#*=} ;;
    *) packages+=("$arg") ;;
  esac
done
declare -A answer=()
while read -r name status; do
  [ -n "$name" ] && answer[$name]=$status
done <<<"$ANSWERS"
found=0
line() {
  local out=${format//'${Package}'/$1}
  out=${out//'${binary:Package}'/$1}
  out=${out//'${Status}'/$2}
  printf '%b' "$out"
}
for pkg in "${packages[@]}"; do
  case "${answer[$pkg]:-}" in
    absent) echo "dpkg-query: no packages found matching $pkg" >&2; found=1 ;;
    twice) line "$pkg" "install ok installed"; line "$pkg" "install ok installed" ;;
    "") line "$pkg" "install ok installed" ;;
    *) line "$pkg" "${answer[$pkg]}" ;;
  esac
done
exit "$found"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
args="$*"
[[ " $args " == *" install "* ]] && echo "${args##*--no-install-recommends }" >>"$INSTALLED"
exit 0
STUB
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
# No lock file to look at: nobody else is using the package manager.
printf '#!/usr/bin/env bash\nexit 1\n' >"$work/bin/stat"
printf '#!/usr/bin/env bash\necho "${NODE_VERSION:-v20.19.0}"\n' >"$work/bin/node"
chmod +x "$work/bin"/*

failures=0
# case name | the database's answer | what is installed
while IFS='|' read -r name answers expected; do
  : >"$work/installed"
  out=$(cd "$work/tree" && PATH="$work/bin:$PATH" ANSWERS="$(tr ';' '\n' <<<"$answers")" INSTALLED="$work/installed" \
    bash scripts/deps 2>&1) || { echo "FAIL $name: scripts/deps failed: $out"; failures=$((failures + 1)); continue; }
  got=$(cat "$work/installed")
  if [ "$got" != "$expected" ]; then
    echo "FAIL $name: installed [$got], expected [$expected]"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done <<'CASES'
everything installed: nothing asked for||
removed, its settings kept|cmake deinstall ok config-files|cmake
unpacked, never configured|xdotool install ok unpacked|xdotool
unknown to the database|ccache absent|ccache
two at once, one of them answered for two architectures|libicu-dev twice;git deinstall ok config-files;wrk absent|git wrk
CASES
# The page's build needs Node.js 20 or newer: an older one is refused, whatever else is in place.
for version in v18.20.4 v9.11.2; do
  if (cd "$work/tree" && PATH="$work/bin:$PATH" ANSWERS="" INSTALLED="$work/installed" NODE_VERSION=$version \
    bash scripts/deps >/dev/null 2>&1); then
    echo "FAIL Node.js $version: taken"
    failures=$((failures + 1))
  else
    echo "ok   Node.js $version: refused"
  fi
done
exit $((failures > 0))

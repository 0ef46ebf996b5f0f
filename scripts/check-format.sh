#!/usr/bin/env bash
# Checks the C and C++ files that a change touches against the repository's
# .clang-format. The change runs from a base commit to HEAD: $PV_FORMAT_BASE
# when set, otherwise the merge base of HEAD with its previous commit (for a
# merge, everything the merge brought in). A clone without history (shallow,
# or a single commit) has no base: nothing is checked, and the script says so.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! git rev-parse --verify -q HEAD > /dev/null 2>&1; then
    echo "check-format: not a git checkout with a commit: nothing checked"
    exit 0
fi
if [ -n "${PV_FORMAT_BASE:-}" ]; then
    base=$(git merge-base "$PV_FORMAT_BASE" HEAD)
elif git rev-parse --verify -q 'HEAD~1^{commit}' > /dev/null 2>&1; then
    base=$(git merge-base 'HEAD~1' HEAD)
else
    echo "check-format: HEAD has no previous commit here (a single commit or a shallow clone): nothing checked"
    exit 0
fi

files=()
while IFS= read -r -d '' file; do
    files+=("$file")
done < <(git diff -z --name-only --diff-filter=d "$base" HEAD -- \
    '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
if [ ${#files[@]} -eq 0 ]; then
    echo "check-format: no C or C++ file changed since $(git rev-parse --short "$base")"
    exit 0
fi

unformatted=()
for file in "${files[@]}"; do
    if [ -f "$file" ] && ! clang-format --style=file --dry-run --Werror "$file" > /dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if [ ${#unformatted[@]} -ne 0 ]; then
    echo "check-format: ${#unformatted[@]} of ${#files[@]} changed files are not formatted by .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "check-format: run clang-format -i on them" >&2
    exit 1
fi
echo "check-format: ${#files[@]} changed files formatted as .clang-format says"

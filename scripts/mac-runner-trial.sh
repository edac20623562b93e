#!/usr/bin/env bash
# Tries the built lumeno-uninstall on a Mac of the Mac workflow, against that
# Mac's own /Library, pkgutil, installer and sudo, and keeps what it saw in OUT
# for the workflow's artefact: for each command, its exit status, standard
# output and standard error (OUT/NAME/{command,status,stdout,stderr}), and a
# summary, OUT/findings.txt.
#
#     scripts/mac-runner-trial.sh as-it-is TOOL OUT
#         The Mac as it is (nothing of the product installed): the tool's
#         --version, --dry-run, --dry-run --json, --check; and what pkgutil
#         answers for identifiers it knows and does not know.
#     scripts/mac-runner-trial.sh real-run TOOL OUT
#         Lays demo/sample-installation.tsv out for real (under /Library with
#         sudo, receipts by installer from empty packages, presets in this
#         user's ~/Documents), runs `sudo TOOL --user "$USER"` and checks what
#         is gone and what stands. It deletes things, so it runs only on a
#         runner GitHub hosts, which is thrown away after the job.
#
# The tool's own checks fail the script (exit 1). Where Apple's tools answer
# otherwise than the Linux stand-ins (platform/README.md), the difference is
# written out as a DIFFERS line and does not fail it: the stand-ins are mended
# to match. Written for macOS's bash 3.2.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ $# -ne 3 || ("$1" != as-it-is && "$1" != real-run) ]]; then
    echo "usage: $0 as-it-is|real-run TOOL OUT" >&2
    exit 2
fi

mode="$1"
tool="$2"
out="$3"
failures=0
state="$root/demo/sample-installation.tsv"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
: > "$out/findings.txt"

# One line of the summary, shown in the log too.
note() { printf '%s\n' "$*" | tee -a "$out/findings.txt"; }
pass() { note "ok       $*"; }
fail() {
    note "FAILED   $*"
    failures=$((failures + 1))
}
differs() { note "DIFFERS  from the stand-in: $*"; }
seen() { note "SEEN     $*"; }

# either PASSED FAILED COMMAND...: one check, told either way.
either() {
    if "${@:3}"; then
        pass "$1"
    else
        fail "$2"
    fi
}

# record NAME COMMAND...: runs COMMAND, keeps and shows what it did; its exit
# status is left in $status, its output in OUT/NAME/stdout and stderr.
status=0
record() {
    local name="$1"
    shift
    local dir="$out/$name"
    mkdir -p "$dir"
    printf '%q ' "$@" > "$dir/command"
    echo >> "$dir/command"
    status=0
    "$@" > "$dir/stdout" 2> "$dir/stderr" < /dev/null || status=$?
    echo "$status" > "$dir/status"
    echo
    echo "=== $name: $(cat "$dir/command")"
    echo "=== exit status $status; standard output:"
    cat "$dir/stdout"
    echo "=== standard error:"
    cat "$dir/stderr"
    echo "=== end of $name"
}

stdout_of() { cat "$out/$1/stdout"; }
stderr_of() { cat "$out/$1/stderr"; }

# expect_status NAME WANTED WHAT: the last recorded command ended as wanted.
expect_status() {
    if [[ "$status" == "$2" ]]; then
        pass "$1: exit status $status ($3)"
    else
        fail "$1: exit status $status, not $2 ($3)"
    fi
}

# as_stand_in NAME STATUS STDOUT STDERR: compares the last recorded command
# with what the stand-in answers.
as_stand_in() {
    local name="$1" wanted_status="$2" wanted_out="$3" wanted_err="$4" same=1
    local got_out got_err
    got_out="$(stdout_of "$name")"
    got_err="$(stderr_of "$name")"
    if [[ "$status" != "$wanted_status" ]]; then
        differs "$name: exit status $status, the stand-in's $wanted_status"
        same=0
    fi
    if [[ "$got_out" != "$wanted_out" ]]; then
        differs "$name: standard output '$got_out', the stand-in's '$wanted_out'"
        same=0
    fi
    if [[ "$got_err" != "$wanted_err" ]]; then
        differs "$name: standard error '$got_err', the stand-in's '$wanted_err'"
        same=0
    fi
    if [[ $same -eq 1 ]]; then
        pass "$name answers as the stand-in does (exit status $status)"
    fi
}

# json_facts NAME: parses a recorded command's output as JSON and sets
# $present and $total (the components present, and all) and $schema (its
# schemaVersion, or "none"). Fails the check when it is no JSON.
present=0 total=0 schema=none
json_facts() {
    local name="$1"
    present=0 total=0 schema=none
    if ! python3 -m json.tool "$out/$name/stdout" > "$out/$name/parsed.json" 2> "$out/$name/parse-error"; then
        fail "$name: standard output is not JSON: $(cat "$out/$name/parse-error")"
        return
    fi
    pass "$name: standard output is JSON (python3 -m json.tool)"
    read -r present total schema < <(python3 -c 'import json, sys
document = json.load(open(sys.argv[1]))
components = document.get("components", []) if isinstance(document, dict) else []
present = [c for c in components if isinstance(c, dict) and c.get("present")]
print(len(present), len(components), document.get("schemaVersion", "none") if isinstance(document, dict) else "none")' "$out/$name/parsed.json") || true
}

require_tool() {
    if [[ ! -x "$tool" ]]; then
        fail "no executable tool at $tool (did the build fail?)"
        finish
    fi
    tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")"
}

finish() {
    echo
    echo "=== Findings ($out/findings.txt):"
    cat "$out/findings.txt"
    if [[ $failures -gt 0 ]]; then
        echo "$failures check(s) failed." >&2
        exit 1
    fi
    echo "Every check of the tool passed."
    exit 0
}

runner_facts() {
    record system sw_vers
    record user id
    record receipts-folder ls -la /var/db/receipts
}

pkgutil_facts() {
    local unknown=com.marlbeck.lumeno.nothing

    record pkgutil-pkgs-unknown pkgutil "--pkgs=$unknown"
    as_stand_in pkgutil-pkgs-unknown 1 "" ""

    # As the engine asks: through the shell, the identifier's dots unquoted.
    record pkgutil-pkgs-unknown-by-shell sh -c "pkgutil --pkgs=$unknown"
    as_stand_in pkgutil-pkgs-unknown-by-shell 1 "" ""

    record pkgutil-pkg-info-unknown pkgutil --pkg-info "$unknown"
    seen "pkgutil --pkg-info $unknown: exit status $status (the stand-in has no --pkg-info)"

    record pkgutil-forget-unknown sudo -n pkgutil --forget "$unknown"
    as_stand_in pkgutil-forget-unknown 1 "" "No receipt for '$unknown' found at '/'."

    record pkgutil-pkgs-known pkgutil '--pkgs=com.apple.pkg.*'
    local known
    known="$(head -n 1 "$out/pkgutil-pkgs-known/stdout")"
    if [[ "$status" != 0 || -z "$known" ]]; then
        differs "pkgutil --pkgs='com.apple.pkg.*': exit status $status, nothing listed; the stand-in lists every match and exits 0"
        return
    fi
    pass "pkgutil --pkgs='com.apple.pkg.*' lists $(wc -l < "$out/pkgutil-pkgs-known/stdout" | tr -d ' ') receipts, exit status 0"
    if LC_ALL=C sort -c "$out/pkgutil-pkgs-known/stdout" 2> /dev/null; then
        pass "pkgutil lists them sorted, as the stand-in does"
    else
        differs "pkgutil --pkgs lists its matches unsorted; the stand-in sorts them"
    fi
    if grep -qv '^com\.apple\.pkg\.' "$out/pkgutil-pkgs-known/stdout"; then
        differs "pkgutil --pkgs='com.apple.pkg.*' lists identifiers the pattern does not match as a whole"
    fi
    record pkgutil-pkg-info-known pkgutil --pkg-info "$known"
    seen "pkgutil --pkg-info $known: exit status $status"
}

as_it_is() {
    require_tool
    runner_facts

    record version "$tool" --version
    expect_status version 0 "--version"
    if [[ -n "$(stdout_of version)" ]]; then
        pass "--version prints '$(stdout_of version)'"
    else
        fail "--version prints nothing"
    fi

    record dry-run "$tool" --dry-run
    expect_status dry-run 0 "--dry-run with nothing installed"

    record dry-run-json "$tool" --dry-run --json
    expect_status dry-run-json 0 "--dry-run --json with nothing installed"
    json_facts dry-run-json
    if [[ "$present" == 0 && "$total" -gt 0 ]]; then
        pass "--dry-run --json: none of its $total components present (schemaVersion $schema)"
    else
        fail "--dry-run --json: $present of $total components present on a runner that has none"
    fi

    record check "$tool" --check
    expect_status check 1 "--check: nothing of the product installed"
    if [[ -n "$(stdout_of check)$(stderr_of check)" ]]; then
        pass "--check says: $(stdout_of check)"
    else
        fail "--check says nothing"
    fi

    record check-json "$tool" --check --json
    expect_status check-json 1 "--check --json: nothing of the product installed"
    json_facts check-json
    [[ "$present" == 0 ]] || fail "--check --json: $present components present on a runner that has none"

    pkgutil_facts
    finish
}

# --- The real run -----------------------------------------------------------

# Where a state file's path lies on a Mac: the Linux sandbox's /opt stands for
# /Library (JUCE's common application data folder differs), ~ for $HOME.
mac_path() {
    case "$1" in
        /opt/*) printf '/Library/%s\n' "${1#/opt/}" ;;
        \~/*) printf '%s/%s\n' "$HOME" "${1#\~/}" ;;
        *) printf '%s\n' "$1" ;;
    esac
}

product_path_pattern='(^|/)lumeno(\.[^/]*)?(/|$)'
product_receipt_pattern='^com\.marl-?beck\.lumeno\.'
is_product_path() { [[ "$1" =~ $product_path_pattern ]]; }
is_product_receipt() { [[ "$1" =~ $product_receipt_pattern ]]; }
in_home() { [[ "$1" == "$HOME/"* ]]; }

# The product's folder or bundle a path lies in: up to its "lumeno" part.
product_root() {
    local path="$1" rest
    rest="${path#*/lumeno}"
    rest="${rest%%/*}"
    printf '%s\n' "${path%%/lumeno*}/lumeno$rest"
}

as_owner() {
    if in_home "$1"; then
        "${@:2}"
    else
        sudo -n "${@:2}"
    fi
}

# make_receipt ID: installs an empty package with that identifier, as an
# installer of the product would leave its receipt. The payload is an empty
# folder (a package without one, --nopayload, leaves no receipt), installed in
# a throw-away folder so that no folder of the system takes its owner or mode.
make_receipt() {
    local identifier="$1" package="$out/packages/$1.pkg"
    mkdir -p "$out/packages/empty"
    record "pkgbuild-$identifier" pkgbuild --root "$out/packages/empty" --identifier "$identifier" \
        --version 1.0.0 --install-location "/private/tmp/lumeno-trial-payloads/$identifier" "$package"
    [[ "$status" == 0 ]] || fail "pkgbuild made no package for $identifier"
    record "installer-$identifier" sudo -n installer -pkg "$package" -target /
    [[ "$status" == 0 ]] || fail "installer did not install the package of $identifier"
    record "receipt-$identifier" pkgutil "--pkgs=$identifier"
    if [[ "$status" == 0 && "$(stdout_of "receipt-$identifier")" == "$identifier" ]]; then
        pass "installer left the receipt $identifier"
    else
        fail "no receipt $identifier after installer (pkgutil exit status $status)"
    fi
}

# Lays the state file out on this Mac and lists what it made: product paths,
# decoys and receipts, a line each, in OUT/laid-out.tsv.
lay_out() {
    local kind path argument place
    : > "$out/laid-out.tsv"
    while IFS=$'\t' read -r kind path argument || [[ -n "$kind" ]]; do
        [[ -z "$kind" || "$kind" == "#"* ]] && continue
        if [[ "$kind" == receipt ]]; then
            if [[ "$path" == com.apple.* ]]; then
                seen "receipt $path is not made: the Mac's own Apple receipts stand for it"
                continue
            fi
            make_receipt "$path"
            printf 'receipt\t%s\n' "$path" >> "$out/laid-out.tsv"
            continue
        fi
        place="$(mac_path "$path")"
        case "$kind" in
            folder) as_owner "$place" mkdir -p "$place" ;;
            file)
                as_owner "$place" mkdir -p "$(dirname "$place")"
                printf '%s' "$argument" | as_owner "$place" tee "$place" > /dev/null
                ;;
            symlink)
                as_owner "$place" mkdir -p "$(dirname "$place")"
                as_owner "$place" ln -s "$argument" "$place"
                ;;
            fifo)
                as_owner "$place" mkdir -p "$(dirname "$place")"
                as_owner "$place" mkfifo "$place"
                ;;
            *)
                fail "$kind lines are not laid out on a Mac: $path"
                continue
                ;;
        esac
        printf '%s\t%s\t%s\n' "$kind" "$place" "$argument" >> "$out/laid-out.tsv"
    done < "$state"
}

# Lines of the product's preset folders, "old|new<TAB>RELATIVE<TAB>TEXT".
presets_laid_out() {
    awk -F '\t' -v home="$HOME" '$1 == "file" {
        old = home "/Documents/marl-beck/lumeno/Presets/"; new = home "/Documents/marlbeck/lumeno/Presets/"
        if (index($2, old) == 1) print "old\t" substr($2, length(old) + 1) "\t" $3
        else if (index($2, new) == 1) print "new\t" substr($2, length(new) + 1) "\t" $3
    }' "$out/laid-out.tsv"
}

has_text() { [[ -f "$1" && ! -L "$1" && "$(cat "$1")" == "$2" ]]; }
stands() { [[ -e "$1" || -L "$1" ]]; }
is_gone() { ! stands "$1"; }
log_names() { [[ "$(stdout_of real-run)" == *"$1"* ]]; }
new_preset_laid_out() { presets_laid_out | awk -F '\t' -v r="$1" '$1 == "new" && $2 == r { found = 1 } END { exit !found }'; }

check_presets() {
    local new="$HOME/Documents/marlbeck/lumeno/Presets" old="$HOME/Documents/marl-beck/lumeno/Presets"
    local generation relative text
    while IFS=$'\t' read -r generation relative text; do
        if [[ "$generation" == new ]]; then
            either "new preset $relative kept as it was" "new preset $new/$relative not kept as it was" \
                has_text "$new/$relative" "$text"
            continue
        fi
        either "old preset $relative stands in the old folder" "old preset $old/$relative does not stand as it was" \
            has_text "$old/$relative" "$text"
        if new_preset_laid_out "$relative"; then
            either "the log names $new/$relative, whose name was taken" \
                "the log does not name $new/$relative, whose name was taken" log_names "$new/$relative"
        else
            either "old preset $relative copied to the new folder byte for byte" \
                "old preset $relative not copied to $new/$relative" has_text "$new/$relative" "$text"
        fi
    done < <(presets_laid_out)
}

check_after() {
    local kind place argument
    while IFS=$'\t' read -r kind place argument; do
        if [[ "$kind" == receipt ]]; then
            record "after-$place" pkgutil "--pkgs=$place"
            if is_product_receipt "$place"; then
                either "receipt $place forgotten" "receipt $place still listed" [ "$status" = 1 ]
            else
                either "receipt $place (not ours) stands" "receipt $place (not ours) is gone" [ "$status" = 0 ]
            fi
            continue
        fi
        if is_product_path "$place"; then
            in_home "$place" && continue # the presets, checked by check_presets
            local bundle
            bundle="$(product_root "$place")"
            # Several lines lie in one bundle: it is told once.
            grep -qxF "$bundle" "$out/roots-checked" 2> /dev/null && continue
            echo "$bundle" >> "$out/roots-checked"
            either "$bundle is gone" "$bundle still stands" is_gone "$bundle"
        elif [[ "$kind" == file ]]; then
            either "$place (not ours) stands as it was" "$place (not ours) does not stand as it was" \
                has_text "$place" "$argument"
        else
            either "$place (not ours) stands" "$place (not ours) is gone" stands "$place"
        fi
    done < "$out/laid-out.tsv"
    check_presets
}

listing() {
    record "$1-listing" sudo -n find "/Library/Audio/Plug-Ins" "/Library/Application Support/Avid" \
        "/Library/Application Support/marl-beck" "/Library/Application Support/marlbeck" \
        "$HOME/Documents/marl-beck" "$HOME/Documents/marlbeck" "$HOME/Documents/Letters" -ls
    record "$1-receipts" sh -c 'ls -la /var/db/receipts | grep -i -e marl -e lumeno'
    record "$1-apple-receipts" pkgutil '--pkgs=com.apple.pkg.*'
}

real_run() {
    require_tool
    if [[ "$(uname -s)" != Darwin || "${GITHUB_ACTIONS:-}" != true || "${RUNNER_ENVIRONMENT:-}" != github-hosted ]]; then
        fail "the real run deletes things: it runs only on a Mac runner that GitHub hosts and throws away"
        finish
    fi
    if ! sudo -n true 2> /dev/null; then
        fail "sudo asks for a password here; the real run needs it without one"
        finish
    fi
    runner_facts
    record documents ls -la "$HOME/Documents"

    # Nothing of the product may be here before: only what this run lays out
    # is removed.
    local kind path argument
    while IFS=$'\t' read -r kind path argument || [[ -n "$kind" ]]; do
        [[ "$kind" == receipt || -z "$kind" || "$kind" == "#"* ]] && continue
        path="$(mac_path "$path")"
        if is_product_path "$path" && [[ -e "$(product_root "$path")" ]]; then
            fail "$(product_root "$path") is here before the run: not a machine to try this on"
            finish
        fi
    done < "$state"
    record before-product-receipts pkgutil '--pkgs=com\.marl-?beck\.lumeno\..*'
    if [[ "$status" == 0 ]]; then
        fail "receipts of the product are here before the run: not a machine to try this on"
        finish
    fi

    lay_out
    listing before

    record check-before "$tool" --check
    expect_status check-before 0 "--check with the sample installed"

    record dry-run-before sudo -n "$tool" --dry-run --json --user "$USER"
    expect_status dry-run-before 0 "sudo --dry-run --json --user $USER"
    json_facts dry-run-before
    # The sample holds one receipt per component.
    local components
    components="$(pattern="$product_receipt_pattern" awk -F '\t' '$1 == "receipt" && $2 ~ ENVIRON["pattern"]' \
        "$out/laid-out.tsv" | wc -l | tr -d ' ')"
    if [[ "$present" == "$components" ]]; then
        pass "the dry run finds the $present components laid out (of $total; schemaVersion $schema)"
    else
        fail "the dry run finds $present components present, not the $components laid out"
    fi

    record real-run sudo -n "$tool" --user "$USER"
    expect_status real-run 0 "sudo $tool --user $USER: the product gone, a taken preset name named"
    local removed
    removed="$(grep -c '^Component uninstalled succesfully' "$out/real-run/stdout" || true)"
    either "the log says $removed components were uninstalled" \
        "the log says $removed components were uninstalled, not $components" [ "$removed" = "$components" ]
    either "the log says every component was uninstalled" "the log does not say every component was uninstalled" \
        log_names "Hoorraah! All components were uninstalled succesfully!"

    listing after
    check_after

    record check-after "$tool" --check
    expect_status check-after 1 "--check after the run: nothing installed"
    record second-run sudo -n "$tool" --user "$USER"
    expect_status second-run 0 "a second run right after: nothing left to remove"
    finish
}

case "$mode" in
    as-it-is) as_it_is ;;
    real-run) real_run ;;
esac

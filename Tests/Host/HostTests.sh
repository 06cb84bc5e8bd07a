#!/usr/bin/env bash
# The launcher's commands, run as a user runs them. Each check prints one line.
set -u
Host=$1
FailingModule=$2
Failures=0
Passed=0

Check()
{
	local Name=$1 ExpectedStatus=$2 Pattern=$3
	shift 3
	local Output Status
	Output=$("$@" 2>&1)
	Status=$?
	if [ "$Status" -eq "$ExpectedStatus" ] && grep -qE -- "$Pattern" <<<"$Output"; then
		Passed=$((Passed + 1))
		echo "ok: $Name"
	else
		Failures=$((Failures + 1))
		echo "FAILED: $Name (status $Status, expected $ExpectedStatus)"
		echo "$Output"
	fi
}

Check "loads the module beside the host from any folder" 0 "HALVRINNATIVE_AlterDest is AlterDest" \
	bash -c "cd / && '$Host'"
Check "prints log lines as their text alone" 0 "^Loaded package HalvrinNative from .*/HalvrinNative.so$" "$Host"
Check "a missing module is refused" 1 "no module at /no/such/module.so" "$Host" --module /no/such/module.so
Check "a module whose start-up fails is refused" 1 "DllMain failed" "$Host" --module "$FailingModule"
Check "an unknown option gives the usage" 2 "usage: halvrin-host" "$Host" --bogus
# The sanitizer build's own defaults check for leaks at exit: tables that live as
# long as the process are no leak, so the host ends cleanly without the preset's options.
Check "the host ends cleanly with the leak checker on" 0 "Registered 1 file\\(s\\)\\." \
	env -u ASAN_OPTIONS -u LSAN_OPTIONS "$Host"

# Like Check, but the whole output must equal Expected.
CheckExact()
{
	local Name=$1 ExpectedStatus=$2 Expected=$3
	shift 3
	local Output Status
	Output=$("$@" 2>&1)
	Status=$?
	if [ "$Status" -eq "$ExpectedStatus" ] && [ "$Output" == "$Expected" ]; then
		Passed=$((Passed + 1))
		echo "ok: $Name"
	else
		Failures=$((Failures + 1))
		echo "FAILED: $Name (status $Status, expected $ExpectedStatus)"
		diff <(echo "$Expected") <(echo "$Output")
	fi
}

# The conversation commands.
Sample="$(cd "$(dirname "$0")/../../Samples" && pwd)/Conversations.con"
Missing="$(dirname "$Sample")/no-such-file.con"
Check "with no commands the bundled sample is registered and its missions queried" 0 \
	"Loaded 3 dialog\(s\) for mission #4 with owner name '\*' and name '\*'\.$" "$Host"
Check "register passes the paths as given" 0 "^Conversation file \"$Sample\" processed with status 0\.$" \
	"$Host" register "$Sample"
Conversations()
{
	"$@" 2>&1 | grep -vE "^(Loaded package|[0-9]+ classes|Start-up callbacks)"
	return "${PIPESTATUS[0]}"
}
CheckExact "a path registered twice gives 102 and an unreadable one no line" 0 \
	"Conversation file \"$Sample\" processed with status 0.
Conversation file \"$Sample\" processed with status 102.
Registered 1 file(s)." Conversations "$Host" register "$Sample" "$Missing" "$Sample"
Check "UTF-8 filters reach the module and match without regard to case" 0 \
	"^Loaded 1 dialog\(s\) for mission #3 with owner name 'ÉLISE' and name '\*'\.$" \
	"$Host" register "$Sample" query 3 --owner "ÉLISE"
Check "an empty owner filter is a filter, not none" 0 \
	"^Loaded 1 dialog\(s\) for mission #4 with owner name '' and name 'rumour'\.$" \
	"$Host" register "$Sample" query 4 --name rumour --owner ""
CheckExact "groups run left to right: a mission queried before registration stays cached" 0 \
	"Found 0 conversation file(s) for mission #3.
Loaded 0 dialog(s) for mission #3 with owner name '*' and name '*'.
Conversation file \"$Sample\" processed with status 0.
Registered 1 file(s).
Found 1 conversation file(s) for mission #3.
Loaded 0 dialog(s) for mission #3 with owner name '*' and name '*'.
Found 1 conversation file(s) for mission #4.
Loaded 1 dialog(s) for mission #4 with owner name 'Guard' and name 'gategreeting'." \
	Conversations "$Host" query 3 register "$Sample" query 3 query 4 --owner Guard --name gategreeting
CheckExact "a query without a number gives the usage and runs nothing" 2 \
	"usage: halvrin-host [--module PATH] [register FILE... | query MISSION [--owner TEXT] [--name TEXT]]..." \
	"$Host" register "$Sample" query
Check "a query with a bad number gives the usage" 2 "^usage: halvrin-host" "$Host" query 3x
Check "an unknown query option gives the usage" 2 "^usage: halvrin-host" "$Host" query 3 --owners x
Check "register without files gives the usage" 2 "^usage: halvrin-host" "$Host" register query 3

echo "$Passed passed, $Failures failed"
[ "$Failures" -eq 0 ]

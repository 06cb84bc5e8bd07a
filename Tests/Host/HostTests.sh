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

echo "$Passed passed, $Failures failed"
[ "$Failures" -eq 0 ]

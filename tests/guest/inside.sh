#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# inside.sh COMMAND...: the guest's job (see tests/guest/init): runs COMMAND
# on the host's root under the guest's overlay, its output into the results
# share, which the host shows as it grows, and its exit code after it.
results=/run/orvalis-guest
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LANG=C.UTF-8 ORVALIS_GUEST=1
export XDG_RUNTIME_DIR=/run/user/0
install -d -m 0700 "$XDG_RUNTIME_DIR"
status=0
"$@" >"$results/output.log" 2>&1 || status=$?
echo "$status" >"$results/status"

#!/bin/sh
# The program built for node, with the native command line and environment.
exec node --no-experimental-fetch "$(dirname "$(readlink -f "$0")")/mnk.js" "$@"

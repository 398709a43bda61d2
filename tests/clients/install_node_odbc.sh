#!/bin/sh
# Installs Node's odbc package (pinned) into the build tree, compiled here against unixODBC's headers.
set -e
prefix="$1"
version=2.4.9
if [ -f "$prefix/node_modules/odbc/package.json" ] &&
   grep -q "\"version\": \"$version\"" "$prefix/node_modules/odbc/package.json" &&
   [ -n "$(find "$prefix/node_modules/odbc" -name odbc.node)" ]; then
  exit 0
fi
command -v npm >/dev/null || { echo "npm is not installed" >&2; exit 1; }
mkdir -p "$prefix"
# Build against the machine's Node headers where they are installed, rather than downloading them.
if [ -z "${npm_config_nodedir:-}" ] && [ -f /usr/include/node/common.gypi ]; then
  export npm_config_nodedir=/usr
fi
npm install --prefix "$prefix" --no-save --no-audit --no-fund --build-from-source "odbc@$version"
[ -n "$(find "$prefix/node_modules/odbc" -name odbc.node)" ] || { echo "odbc.node was not built" >&2; exit 1; }

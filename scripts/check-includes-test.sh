#!/usr/bin/env bash
# Runs scripts/check-includes.sh on small made-up trees and checks that it passes or refuses each.
#
# Every case is a tree of three headers (comm/frame.h, gui/app/record.h, velmora/src/node.h) plus
# one file holding one include line; the check must pass ("ok") or fail ("refused").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expected | file holding the include | include line
cases=(
  'refused|corvane/src/comm/frame.cpp|#include "gui/app/record.h"'
  'refused|corvane/src/comm/frame.cpp|#include <gui/app/record.h>'
  'refused|corvane/src/comm/frame.cpp|  #  include   <gui/app/record.h>  // trailing words'
  'refused|corvane/src/gui/app/record.cpp|#include <gui/view/window.h>'
  'refused|velmora/src/node.cpp|#include <comm/frame.h>'
  'refused|velmora/src/node.cpp|#include "../../corvane/src/comm/frame.h"'
  'ok|corvane/src/gui/app/record.cpp|#include <comm/frame.h>'
  'ok|corvane/src/gui/app/record.cpp|#include "comm/frame.h"'
  'ok|corvane/src/comm/frame.cpp|#include "frame.h"'
  'ok|corvane/src/comm/frame.cpp|#include <vector>'
  'ok|corvane/src/comm/frame.cpp|#include <record.h>'
  'ok|velmora/src/node.cpp|#include "node.h"'
)

failures=0
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r expected file line <<<"$c"
  n=$((n + 1))
  tree=$work/$n
  mkdir -p "$tree"/corvane/src/{comm,gui/app,gui/view} "$tree"/velmora/src
  touch "$tree"/corvane/src/comm/frame.h "$tree"/corvane/src/gui/app/record.h \
    "$tree"/corvane/src/gui/view/window.h "$tree"/velmora/src/node.h
  printf '%s\n' "$line" >"$tree/$file"
  if bash "$here/check-includes.sh" "$tree" >"$work/$n.out" 2>&1; then
    got=ok
  else
    got=refused
  fi
  if [[ $got != "$expected" ]]; then
    echo "check-includes self-test: $file with '$line': expected $expected, got $got" >&2
    sed 's/^/    /' "$work/$n.out" >&2
    failures=$((failures + 1))
  fi
done

if ((failures > 0)); then
  echo "check-includes self-test: $failures of $n case(s) wrong" >&2
  exit 1
fi
echo "check-includes self-test: $n cases as expected"

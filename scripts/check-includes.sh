#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own.
#
# corvane's layers, bottom to top:
#   support                       nothing of ours
#   platform                      support
#   comm                          support, platform
#   comm_network                  support, platform, comm
#   comm_rc28                     support, platform
#   database                      support, platform, comm (the radio's memory records)
#   gui basics (gui_basics)       the bottom group (toolkit interface, themes, translations,
#                                 fonts, widgets, window host)
#   App (app)                     the bottom group, gui basics
#   windows (view, scope, keyer, dialogs)
#                                 the bottom group, gui basics, App; never one another
#   frame loop (frame)            everything but main
#   main                          everything
# No folder of the bottom group includes gui/ or main/. velmora includes nothing of corvane.
#
# Usage: scripts/check-includes.sh [repository root]
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src=$root/corvane/src
cd "$src"

# Sets `unit` to the layer of a file of corvane/src (path relative to corvane/src).
unit_of() {
  case $1 in
    support/*) unit=support ;;
    platform/*) unit=platform ;;
    comm/*) unit=comm ;;
    comm_network/*) unit=comm_network ;;
    comm_rc28/*) unit=comm_rc28 ;;
    database/*) unit=database ;;
    gui/view_layout/*) unit=gui_basics ;;
    gui/app/*) unit=app ;;
    gui/view/*) unit=view ;;
    gui/scope/*) unit=scope ;;
    gui/keyer/*) unit=keyer ;;
    gui/dialogs/*) unit=dialogs ;;
    gui/frame/*) unit=frame ;;
    main/*) unit=main ;;
    *) unit=unknown ;;
  esac
}

bottom="support platform comm comm_network comm_rc28 database"
declare -A may_include=(
  [support]=""
  [platform]="support"
  [comm]="support platform"
  [comm_network]="support platform comm"
  [comm_rc28]="support platform"
  [database]="support platform comm"
  [gui_basics]="$bottom"
  [app]="$bottom gui_basics"
  [view]="$bottom gui_basics app"
  [scope]="$bottom gui_basics app"
  [keyer]="$bottom gui_basics app"
  [dialogs]="$bottom gui_basics app"
  [frame]="$bottom gui_basics app view scope keyer dialogs"
  [main]="$bottom gui_basics app view scope keyer dialogs frame"
)

# Includes across the layers that are known and still to be resolved ("file -> header").
known_exceptions=(
)

failures=0
fail() {
  echo "include check: $*" >&2
  failures=$((failures + 1))
}

is_known() {
  local pair=$1 e
  for e in "${known_exceptions[@]}"; do
    [[ $e == "$pair" ]] && return 0
  done
  return 1
}

# Includes of a file, one per line: `"name"` for a quoted one, `<name>` for an angle-bracket one.
# Both are read: every module exports corvane/src as an include root, so `#include <gui/...>`
# reaches our own headers as surely as the quoted form does.
includes_of() {
  sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>).*/\1/p' "$1"
}

while IFS= read -r file; do
  file=${file#./}
  unit_of "$file"
  from=$unit
  if [[ $from == unknown ]]; then
    fail "$file sits in no known layer (add its folder to scripts/check-includes.sh)"
    continue
  fi
  while IFS= read -r spelled; do
    inc=${spelled:1:-1}
    # Headers are reached from corvane/src; a quoted one beside the file is taken as it
    # resolves (the compiler looks beside the file only for the quoted form).
    if [[ -f $inc && $inc != *..* ]]; then
      target=$inc
    elif [[ -f $inc ]]; then
      target=$(realpath -m --relative-to=. "$inc")
    elif [[ $spelled == \"* && -f ${file%/*}/$inc ]]; then
      target=$(realpath -m --relative-to=. "${file%/*}/$inc")
    else
      continue # a library's header
    fi
    if [[ $target == ../* ]]; then
      fail "$file includes $spelled from outside corvane/src"
      continue
    fi
    unit_of "$target"
    to=$unit
    [[ $to == "$from" ]] && continue
    [[ " ${may_include[$from]} " == *" $to "* ]] && continue
    is_known "$file -> $target" && continue
    fail "$file ($from) includes $target ($to), a layer it may not reach"
  done < <(includes_of "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# velmora shares nothing with corvane: no header of corvane's, no target or path of its.
velmora=$root/velmora
if [[ -d $velmora ]]; then
  while IFS= read -r file; do
    while IFS= read -r spelled; do
      inc=${spelled:1:-1}
      here=${file%/*}/$inc
      if [[ $spelled == \"* && -f $here ]]; then
        case $(realpath -m "$here") in
          "$root"/corvane/*) fail "${file#"$root"/} includes \"$inc\" from corvane" ;;
        esac
      elif [[ -f $src/$inc || -f $root/corvane/tests/$inc || $inc == *corvane* ]]; then
        fail "${file#"$root"/} includes $spelled, a corvane header"
      fi
    done < <(includes_of "$file")
  done < <(find "$velmora" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  while IFS= read -r hit; do
    fail "velmora build file refers to corvane: ${hit#"$root"/}"
  done < <(grep -rnE 'corvane_[a-z]|corvane/' "$velmora" --include=CMakeLists.txt \
    --include='*.cmake' || true)
fi

if ((failures > 0)); then
  echo "include check: $failures include(s) point up the layers" >&2
  exit 1
fi
echo "include check: every include points down the layers"

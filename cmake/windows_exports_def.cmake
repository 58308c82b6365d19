# Writes the module-definition file of Tarvix.dll from the version script of the Linux plug-in
# (plugin/exports.map): the C names it exports, under their undecorated names, and every member
# of the classes it exports ("vemo::Klasse::*;") that the plug-in's objects define, nothing else.
#   cmake -DNM=... -DOBJEKTLISTE=FILE -DEXPORTS_MAP=plugin/exports.map -DAUSGABE=Tarvix.def -P windows_exports_def.cmake
# OBJEKTLISTE holds the object files of the plug-in, one per line.
cmake_minimum_required(VERSION 3.25)
foreach(v NM OBJEKTLISTE EXPORTS_MAP AUSGABE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "windows_exports_def.cmake: ${v} is not set")
  endif()
endforeach()

# The map holds "global:", the C names ("name;"), one extern "C++" block of class patterns, and
# "local: *;". Comments are dropped first.
file(READ "${EXPORTS_MAP}" karte)
string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" karte "${karte}")
string(REGEX MATCH "extern \"C\\+\\+\"[ \t\r\n]*{([^}]*)}" cxx "${karte}")
set(cxx "${CMAKE_MATCH_1}")
string(REGEX REPLACE "extern \"C\\+\\+\"[ \t\r\n]*{[^}]*}" "" nur_c "${karte}")
string(REGEX MATCH "global:(.*)local:" nur_c "${nur_c}")
set(nur_c "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ \t]*;" eintrittspunkte "${nur_c}")
# Each match ends in ";", which a CMake list reads as a separator: drop the empty items it leaves.
list(TRANSFORM eintrittspunkte STRIP)
list(FILTER eintrittspunkte EXCLUDE REGEX "^$")
# The exported classes as nested names below vemo; each part is length-prefixed in the mangled
# name, so "VemoPlugin" does not also take the members of "VemoPluginV1".
string(REGEX MATCHALL "vemo::[A-Za-z0-9_:]+::\\*" klassen "${cxx}")
list(TRANSFORM klassen REPLACE "^vemo::" "")
list(TRANSFORM klassen REPLACE "::\\*$" "")
if(NOT eintrittspunkte OR NOT klassen)
  message(FATAL_ERROR "windows_exports_def.cmake: no C names or no classes in ${EXPORTS_MAP}")
endif()

set(alternativen "")
foreach(k IN LISTS klassen)
  string(REPLACE "::" ";" teile "vemo::${k}")
  set(verschluesselt "")
  foreach(t IN LISTS teile)
    string(LENGTH "${t}" n)
    string(APPEND verschluesselt "${n}${t}")
  endforeach()
  list(APPEND alternativen "${verschluesselt}")
endforeach()
list(JOIN alternativen "|" alternativen)
# _ZN (or _ZNK for const members), the class, then a member: a name, a constructor, a destructor
# or an operator. On i686 every C-level symbol carries one more leading underscore.
set(muster "^__ZNK?(${alternativen})([0-9]|C[1-3]|D[0-2]|[a-z][a-zA-Z])")

file(STRINGS "${OBJEKTLISTE}" objekte)
set(mitglieder "")
foreach(o IN LISTS objekte)
  if(o STREQUAL "")
    continue()
  endif()
  execute_process(COMMAND "${NM}" -g --defined-only "${o}" OUTPUT_VARIABLE aus RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${o}")
  endif()
  string(REPLACE "\n" ";" zeilen "${aus}")
  foreach(z IN LISTS zeilen)
    # "ADDRESS TYPE NAME": only code is exported, as on Linux.
    if(z MATCHES "^[0-9a-fA-F]+ [TW] (.+)$")
      set(name "${CMAKE_MATCH_1}")
      if(name MATCHES "${muster}")
        string(SUBSTRING "${name}" 1 -1 name)
        list(APPEND mitglieder "${name}")
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES mitglieder)
list(SORT mitglieder)
if(NOT mitglieder)
  message(FATAL_ERROR "windows_exports_def.cmake: no descriptor members in the plug-in's objects")
endif()

set(text "LIBRARY Tarvix.dll\nEXPORTS\n")
foreach(n IN LISTS eintrittspunkte mitglieder)
  string(APPEND text "    ${n}\n")
endforeach()
# Unchanged content keeps the file's time, so nothing is linked again for nothing.
if(EXISTS "${AUSGABE}")
  file(READ "${AUSGABE}" alt)
  if(alt STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${AUSGABE}" "${text}")

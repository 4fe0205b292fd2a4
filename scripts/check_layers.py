#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Every folder of LAYERS is one layer. A layer may include its own headers and those of the
layers it builds on, directly or through others; a layer beside it or above it is out of
reach. A subsystem may be kept in folders of its own (text/model, text/fonts, ...): each folder
is a layer that builds on others of the subsystem one way, and the subsystem is the layer
above them all (its own files, such as a registration of every kind, may include them all).
Tests in tests/<folder> belong to the layer of <folder>, those of a folder inside such a
subsystem to the whole subsystem: they may include what that layer may include, and the test
support of those layers (tests/support for all).

Two more rules keep the outside world in its place: a header named *_internal.h is for the
platform and its tests only, and outside libraries' headers (SDL2, FreeType, fontconfig,
libpng, zlib, libjpeg, hunspell, SQLite) are included only under platform/ (tests may use them to check
results independently).

Usage: check_layers.py [tree]   (default: the tree this script belongs to)
"""

import os
import re
import sys

# (folder, layers it builds on directly), lowest first. docs/layers.md shows the same table.
LAYERS = [
    ("platform/base", []),
    ("platform/kernel", ["platform/base"]),
    ("platform/framework", ["platform/kernel"]),
    ("platform/ole", ["platform/framework"]),
    ("platform/resources", ["platform/kernel"]),
    ("platform/outside/dcl", ["platform/base"]),
    ("platform/outside/archive", ["platform/kernel"]),
    ("platform/outside/scaler", ["platform/kernel"]),
    ("platform/outside/spelling", ["platform/kernel"]),
    ("platform/outside/jpeg", ["platform/base"]),
    ("platform/outside/photocd", ["platform/kernel"]),
    ("platform/outside/cindex", ["platform/kernel"]),
    ("platform/outside/sendfiles", ["platform/kernel"]),
    ("platform/gdi", ["platform/kernel"]),
    ("platform/display", ["platform/gdi"]),
    ("platform/user", ["platform/display", "platform/resources"]),
    ("platform/commdlg", ["platform/user"]),
    ("platform/registry", ["platform/resources"]),
    ("platform/shell", ["platform/registry", "platform/user"]),
    ("platform/mmsystem", ["platform/user"]),
    ("platform/outside/twain", ["platform/user"]),
    ("platform/winframework", ["platform/commdlg", "platform/shell", "platform/framework"]),
    ("storage", ["platform/framework", "platform/ole", "platform/resources", "platform/outside/archive", "platform/outside/dcl"]),
    ("winkit", ["storage", "platform/winframework"]),
    ("pageobjects", ["winkit"]),
    # The text engine by concern: the stored model, the fonts that measure and draw it, the
    # flow that lays it into frames, the editing context over both, what edits through that
    # context (Rich Text, spelling), the calendars made of text frames, and the dialogs.
    ("text/model", ["pageobjects"]),
    ("text/fonts", ["text/model", "platform/outside/scaler"]),
    ("text/flow", ["text/fonts"]),
    ("text/editing", ["text/flow"]),
    ("text/rtf", ["text/editing"]),
    ("text/spelling", ["text/editing", "platform/outside/spelling"]),
    ("text/calendar", ["text/flow"]),
    ("text/dialogs", ["text/rtf", "text/spelling"]),
    ("text", ["text/dialogs", "text/calendar"]),
    # The graphics by concern: graphic records and the reader interface, then beside each other
    # the raster readers, the image pipeline and the vector pictures; the picture objects draw
    # with all three, and the conversion of older documents makes picture objects.
    ("graphics/records", ["text"]),
    ("graphics/readers", ["graphics/records", "platform/outside/jpeg", "platform/outside/photocd"]),
    ("graphics/pipeline", ["graphics/records"]),
    ("graphics/vector", ["graphics/records"]),
    ("graphics/pictures", ["graphics/readers", "graphics/pipeline", "graphics/vector"]),
    ("graphics/conversion", ["graphics/pictures"]),
    # Scanning: the program's side of the image-acquisition interface.
    ("graphics/acquire", ["graphics/records", "platform/outside/twain", "platform/outside/sendfiles"]),
    ("graphics", ["graphics/conversion", "graphics/acquire"]),
    # The application's services sit below the views; the program itself (the application
    # object, frames, the new-project flow and its dialogs) at the top, over everything.
    ("app/core", ["graphics"]),
    # The document class and what the views ask of documents.
    ("app/document", ["app/core"]),
    # The views by concern: the palette, the undoable commands, the panel snapshots and what
    # the status row's gadgets ask of a view at the bottom; the update list, the zoom
    # arithmetic, the page background painters and the printing context beside them; the document view with its
    # event dispatch on all of those; the selection on the view, the editing commands and the
    # select mode on the selection, the tools on the editing; the printing of a project on the view.
    ("view/palette", ["app/document"]),
    ("view/commands", ["app/document"]),
    ("view/snapshot", ["view/palette"]),
    ("view/gadgets", ["app/document"]),
    ("view/redraw", ["app/document"]),
    ("view/zoom", ["app/document"]),
    ("view/backgrounds", ["app/document"]),
    ("view/print", ["app/document"]),
    ("view/core", ["view/palette", "view/commands", "view/snapshot", "view/gadgets", "view/redraw", "view/zoom",
                   "view/backgrounds", "view/print"]),
    ("view/selection", ["view/core"]),
    ("view/editing", ["view/selection"]),
    ("view/tools", ["view/editing"]),
    # The rulers mark the selection being dragged.
    ("view/rulers", ["view/selection"]),
    # Text edited in the view, on the tools (the text tool opens frames for it).
    ("view/text", ["view/tools"]),
    # The floating palettes apply their choices to the selection or to the text being edited,
    # and on the tools (the drawn-shape tool takes the shape gallery's pick).
    ("view/palettes", ["view/text"]),
    ("view/printing", ["view/core"]),
    # The sheet projects' views and how they print, on the printing of a project.
    ("view/types", ["view/printing"]),
    ("view", ["view/text", "view/printing", "view/types", "view/palettes", "view/rulers"]),
    # The custom controls, by concern: common pieces below, each kind of control on them,
    # the sheet and dialog bases on the controls, the class registration on all of them.
    ("controls/common", ["view"]),
    # The definition-file parser and the program's shape and string-list files.
    ("controls/definitions", ["controls/common"]),
    ("controls/pictures", ["controls/common"]),
    ("controls/buttons", ["controls/common"]),
    ("controls/lists", ["controls/common"]),
    ("controls/labels", ["controls/common"]),
    ("controls/progress", ["controls/common"]),
    ("controls/treecombo", ["controls/common"]),
    ("controls/tracking", ["controls/common"]),
    ("controls/frameedit", ["controls/common"]),
    ("controls/sheets", ["controls/pictures", "controls/buttons", "controls/lists", "controls/labels",
                         "controls/progress", "controls/treecombo", "controls/tracking"]),
    # The pickers draw the shapes of the definition files in their lists; the gallery popups
    # open the pickers' dialogs.
    ("controls/pickers", ["controls/lists", "controls/buttons", "controls/definitions"]),
    ("controls/gallery", ["controls/pickers"]),
    # The bars with bubble help and the frame base on the buttons and boxes they hold; the
    # status row (its panes and gadgets) on the frame base and the labels; the dialogs of
    # saving and of the address book's questions on the dialog base.
    ("controls/bars", ["controls/buttons", "controls/lists"]),
    ("controls/status", ["controls/bars", "controls/labels"]),
    ("controls/dialogs", ["controls/common"]),
    # The shaped-text sheet is made of the sheets, the gallery, the frame editor and the font bar.
    ("controls/shapedtext", ["controls/sheets", "controls/gallery", "controls/frameedit", "controls/bars"]),
    # The object dialogs of a project's menus run the sheets and pickers over the selection.
    ("controls/objectdialogs", ["controls/sheets", "controls/pickers"]),
    ("controls", ["controls/shapedtext", "controls/status", "controls/dialogs", "controls/objectdialogs"]),
    ("addressbook", ["controls"]),
    ("content", ["addressbook", "platform/outside/cindex"]),
    ("remind", ["content"]),
    ("app", ["content", "platform/outside/sendfiles", "platform/mmsystem"]),
    # The fuzzing entry points reach every reader of outside bytes, whatever its layer.
    ("fuzz", ["remind", "app", "platform/shell", "platform/mmsystem", "platform/winframework",
              "platform/outside/twain", "platform/outside/sendfiles"]),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
SKIPPED_TOP = {"build", "bench", "cmake", "docs", "resources", "scripts"}
OUTSIDE_HEADER = re.compile(r"^(SDL2?/|SDL[^/]*\.h$|ft2build\.h$|freetype/|fontconfig/|png\.h$|pngconf\.h$|zlib\.h$|jpeglib\.h$|jerror\.h$|hunspell/|sqlite3\.h$|sane/|curl/)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def reach_table():
    """Every layer with the set of layers it may include (itself among them)."""
    direct = dict(LAYERS)
    reach = {}
    for name, _ in LAYERS:  # lowest first, so every lower set is complete already
        closure = {name}
        for below in direct[name]:
            closure |= reach[below]
        reach[name] = closure
    return reach


def layer_of(path):
    """The layer a tree-relative path belongs to (the longest folder that holds it), or None."""
    best = None
    for name, _ in LAYERS:
        if (path == name or path.startswith(name + "/")) and (best is None or len(name) > len(best)):
            best = name
    return best


def subsystem_of(layer):
    """For a folder inside a subsystem that is the sum of its folders (text/model in text, which
    builds on its own folders), the subsystem; otherwise the layer itself (app/core, below the
    views, is no part of the program in app above everything)."""
    top = layer.split("/")[0]
    direct = dict(LAYERS)
    if top != layer and any(below.startswith(top + "/") for below in direct.get(top, [])):
        return top
    return layer


def check_file(tree, relative, reach, problems, unplaced):
    is_test = relative.startswith("tests/")
    owner_path = relative[len("tests/"):] if is_test else relative
    if is_test and owner_path.startswith("support/"):
        owner = None  # shared test support: may include the standard library only
        allowed = set()
    else:
        owner = layer_of(owner_path)
        if owner is None:
            unplaced.add(os.path.dirname(relative))
            return
        if is_test:
            # The tests of a folder inside a subsystem set up what they need from the whole
            # subsystem (a test of the text model needs a font server, one of graphic records
            # the readers); the order of the folders binds the library code.
            owner = subsystem_of(owner)
        allowed = reach[owner]
    with open(os.path.join(tree, relative), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted, header = m.group(1) == '"', m.group(2)
            where = f"{relative}:{number}"
            if not quoted:
                if not is_test and not owner.startswith("platform/") and OUTSIDE_HEADER.match(header):
                    problems.append(f"{where}: {owner} includes the outside library header <{header}>; only platform/ may")
                continue
            target_path = header
            if header.startswith("tests/"):
                if not is_test:
                    problems.append(f"{where}: library code includes the test header {header}")
                    continue
                target_path = header[len("tests/"):]
                if target_path.startswith("support/"):
                    continue
            target = layer_of(target_path)
            if target is None:
                continue  # a header beside the file, or outside the layered folders
            if target not in allowed:
                problems.append(f"{where}: {owner or 'tests/support'} includes {header} of {target}, a layer it does not build on")
            elif header.endswith("_internal.h") and target != owner and not owner.startswith("platform/"):
                problems.append(f"{where}: {owner} includes the platform-internal header {header}")


def main(argv):
    tree = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    reach = reach_table()
    problems, unplaced = [], set()
    for top in sorted(os.listdir(tree)):
        if top.startswith(".") or top in SKIPPED_TOP or not os.path.isdir(os.path.join(tree, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(tree, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    relative = os.path.relpath(os.path.join(folder, name), tree).replace(os.sep, "/")
                    check_file(tree, relative, reach, problems, unplaced)
    for folder in sorted(unplaced):
        print(f"check_layers: note: {folder}/ is in no layer; add it to LAYERS in scripts/check_layers.py",
              file=sys.stderr)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

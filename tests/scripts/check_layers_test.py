#!/usr/bin/env python3
"""The layer check on small trees of its own: each case writes a few files into a temporary
tree, runs scripts/check_layers.py over it and compares the verdict and the file it names."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")

# A tree that keeps every rule; each case below adds one file to it.
CLEAN = {
    "platform/base/windef.h": "#pragma once\n",
    "platform/kernel/dosfs.h": '#include "platform/base/windef.h"\n',
    "platform/gdi/dc_internal.h": '#include "platform/kernel/dosfs.h"\n',
    "platform/user/paint.cpp": '#include "platform/gdi/dc_internal.h"\n',
    "platform/display/sdl.cpp": "#include <SDL.h>\n",
    "storage/file.h": '#include "platform/kernel/dosfs.h"\n#include <vector>\n',
    "winkit/windowutil.h": '#include "storage/file.h"\n',
    "tests/support/child_process.h": "#include <unistd.h>\n",
    "tests/storage/support/temp_directory.h": '#include "storage/file.h"\n',
    "tests/winkit/windowutil_test.cpp": '#include "winkit/windowutil.h"\n#include "tests/storage/support/temp_directory.h"\n',
    "tests/pageobjects/png_test.cpp": "#include <png.h>\n",
    "bench/page_bench.cpp": '#include "winkit/windowutil.h"\n',
}

# (name, file added, its text, the problem's location or None when the tree stays clean)
CASES = [
    ("clean_tree", None, None, None),
    ("storage_includes_winkit", "storage/record.cpp", '#include "storage/file.h"\n#include "winkit/windowutil.h"\n',
     "storage/record.cpp:2"),
    ("kernel_includes_user", "platform/kernel/ticks.cpp", '#include "platform/user/winuser.h"\n',
     "platform/kernel/ticks.cpp:1"),
    ("gdi_includes_resources_beside_it", "platform/gdi/text.cpp", '  #  include "platform/resources/resource.h"\n',
     "platform/gdi/text.cpp:1"),
    ("program_includes_gdi_internal", "app/main.cpp", '#include "platform/gdi/dc_internal.h"\n', "app/main.cpp:1"),
    ("storage_test_includes_winkit", "tests/storage/file_test.cpp", '#include "winkit/windowutil.h"\n',
     "tests/storage/file_test.cpp:1"),
    ("storage_test_includes_support_above", "tests/storage/dialog_test.cpp", '#include "tests/winkit/fixture.h"\n',
     "tests/storage/dialog_test.cpp:1"),
    ("library_includes_test_header", "storage/bad.cpp", '#include "tests/support/child_process.h"\n',
     "storage/bad.cpp:1"),
    ("storage_includes_sdl", "storage/screen.cpp", "#include <SDL2/SDL.h>\n", "storage/screen.cpp:1"),
    ("commented_include_is_ignored", "storage/note.cpp", '// #include "winkit/windowutil.h"\n', None),
    ("gdi_internal_within_gdi", "platform/gdi/dc.cpp", '#include "platform/gdi/dc_internal.h"\n', None),
    ("control_kind_includes_one_beside_it", "controls/buttons/spin.cpp", '#include "controls/lists/list.h"\n',
     "controls/buttons/spin.cpp:1"),
    ("control_kind_includes_common", "controls/buttons/spin.cpp", '#include "controls/common/options.h"\n', None),
    ("registration_includes_every_kind", "controls/classes.cpp", '#include "controls/treecombo/box.h"\n', None),
    ("text_model_includes_the_flow", "text/model/textrecord.cpp", '#include "text/model/textstyle.h"\n'
     '#include "text/flow/textflow.h"\n', "text/model/textrecord.cpp:2"),
    ("text_flow_includes_model_and_fonts", "text/flow/textflow.cpp", '#include "text/model/textrecord.h"\n'
     '#include "text/fonts/fontserver.h"\n', None),
    ("rich_text_includes_spelling_beside_it", "text/rtf/rtfreader.cpp", '#include "text/editing/txp.h"\n'
     '#include "text/spelling/spellchecker.h"\n', "text/rtf/rtfreader.cpp:2"),
    ("text_model_test_sets_up_fonts", "tests/text/model/textrecord_test.cpp", '#include "text/fonts/fontserver.h"\n'
     '#include "tests/text/support/text_document.h"\n', None),
    ("text_test_includes_graphics", "tests/text/model/picture_test.cpp", '#include "graphics/records/graphicrecord.h"\n',
     "tests/text/model/picture_test.cpp:1"),
    ("raster_reader_includes_the_pipeline", "graphics/readers/gifreader.cpp", '#include "graphics/pipeline/dither.h"\n',
     "graphics/readers/gifreader.cpp:1"),
    ("graphics_records_include_text", "graphics/records/graphicrecord.cpp", '#include "text/calendar/calendarobject.h"\n',
     None),
    ("app_services_test_includes_a_view", "tests/app/core/settings_test.cpp", '#include "view/palette/apppalette.h"\n',
     "tests/app/core/settings_test.cpp:1"),
]


class CheckLayers(unittest.TestCase):
    def run_case(self, added, text):
        with tempfile.TemporaryDirectory(prefix="check_layers_") as tree:
            files = dict(CLEAN)
            if added:
                files[added] = text
            for path, body in files.items():
                full = os.path.join(tree, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(body)
            return subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True)

    def test_cases(self):
        for name, added, text, where in CASES:
            with self.subTest(name):
                result = self.run_case(added, text)
                problems = [l for l in result.stderr.splitlines() if not l.startswith("check_layers:")]
                if where is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(len(problems), 1, result.stderr)
                    self.assertTrue(problems[0].startswith(where + ": "), result.stderr)

    def test_a_folder_in_no_layer_is_named(self):
        result = self.run_case("gadgets/gadget.cpp", '#include "winkit/windowutil.h"\n')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("gadgets/ is in no layer", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""The include arrows of the client's folders follow the layer order: a folder below never includes one
above it (foundation, sql, dataserver, update, shell, printing, frames, screens/registry, then the
domain folders and app). Folders that sit on both sides of the shell (exchange, chipper, genotyping)
are left to their targets."""
import os
import re
import sys
import unittest

SOURCE = os.environ.get("SV_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ORDER = ["foundation", "sql", "dataserver", "update", "shell", "printing", "frames", "screens"]
ABOVE_ALL = ["genotyping", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/', re.M)


def upward_includes():
    found = []
    for i, folder in enumerate(ORDER):
        above = set(ORDER[i + 1:] + ABOVE_ALL)
        if folder in ("foundation", "sql", "dataserver", "update"):
            above |= {"exchange", "chipper"}
        root = os.path.join(SOURCE, "src", folder)
        for path, _, names in os.walk(root):
            for name in names:
                if not name.endswith((".h", ".cpp")):
                    continue
                with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                    for target in INCLUDE.findall(f.read()):
                        if target in above:
                            found.append("%s includes %s/" % (os.path.relpath(os.path.join(path, name), SOURCE),
                                                            target))
    return found


class Layers(unittest.TestCase):
    def test_no_folder_includes_one_above_it(self):
        self.assertEqual(upward_includes(), [])


if __name__ == "__main__":
    sys.exit(unittest.main())

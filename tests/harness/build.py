"""What the build under test says the program is: its version in the forms
the packages and the version record show, from the file the build writes
(generated/identity.json), never written out by hand in the tests."""

import json
import os


class Identity:
    def __init__(self, build_dir):
        path = os.path.join(build_dir, "generated", "identity.json")
        with open(path, encoding="utf-8") as f:
            values = json.load(f)
        # major.minor.revision: the packages, --version, the version box.
        self.version = values["version"]
        # The minor in two digits, the revision in four: the Windows version
        # record's texts.
        self.version_text = values["version_text"]
        # major.minor.0.revision: the Windows version record's numbers.
        self.version_record = "%d.%d.0.%d" % (values["version_major"], values["version_minor"],
                                              values["version_revision"])

"""The package's one build step beyond pyproject.toml: with
VELLOX_INSTALL_PREFIX set, the prefix that ``cmake --install`` used is
recorded in the package (vellox/_prefix.py), where the module looks for
the library before the usual prefixes."""

import os

from setuptools import setup
from setuptools.command.build_py import build_py


class BuildPy(build_py):
    def run(self):
        super().run()
        prefix = os.environ.get("VELLOX_INSTALL_PREFIX")
        if prefix:
            path = os.path.join(self.build_lib, "vellox", "_prefix.py")
            with open(path, "w", encoding="utf-8") as f:
                f.write("PREFIX = %r\n" % os.path.abspath(prefix))


setup(cmdclass={"build_py": BuildPy})

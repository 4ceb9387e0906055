"""The real spreadsheet program for the tests: LibreOffice Calc, headless, in
a private profile whose locale is pt-BR (what a Brazilian office runs), and
openpyxl to read and edit workbooks as a program would.

Each LibreOffice start costs about a second, so a test gathers the files of
one conversion and hands them to `LibreOffice.convert` together: one start
converts them all.

Missing LibreOffice (Debian's libreoffice-calc-nogui) or openpyxl
(python3-openpyxl), `requirements()` says so; a test module then skips, or,
with CAD_CLIENT_EXIGE_PLANILHAS=1 (what scripts/test.sh and .ci/run set),
fails.
"""

import os
import shutil
import subprocess
import sys
import tempfile

PACKAGES = "libreoffice-calc-nogui python3-openpyxl"
REQUIRED = os.environ.get("CAD_CLIENT_EXIGE_PLANILHAS") == "1"

# LibreOffice's codes in its CSV filter options: UTF-8, and the language of
# the numbers and dates (Portuguese, Brazil).
UTF8 = 76
PT_BR = 1046

# The profile's settings, read by LibreOffice before it writes its own: the
# locale of the user interface and of the system, so that numbers and dates
# are shown and read as in Brazil.
_REGISTRY = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry"
           xmlns:xs="http://www.w3.org/2001/XMLSchema"
           xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>pt-BR</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" oor:op="fuse"><value>pt-BR</value></prop></item>
<item oor:path="/org.openoffice.Office.Linguistic/General"><prop oor:name="DefaultLocale" oor:op="fuse"><value>pt-BR</value></prop></item>
</oor:items>
"""


def soffice():
    return shutil.which("soffice") or shutil.which("libreoffice")


def missing():
    """What is missing to run the spreadsheet tests, or None."""
    lacking = []
    if soffice() is None:
        lacking.append("LibreOffice (soffice)")
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        lacking.append("openpyxl")
    if not lacking:
        return None
    return "%s missing (Debian packages %s)" % (" and ".join(lacking), PACKAGES)


def requirements():
    """The reason to skip, or None; exits when the tests are required."""
    reason = missing()
    if reason is not None and REQUIRED:
        sys.exit("CAD_CLIENT_EXIGE_PLANILHAS=1: " + reason)
    return reason


def csv_import(separators, *, detect_special_numbers, quoted_as_text=False):
    """The filter options of LibreOffice's Text Import, by token:
    1 separators (ASCII codes joined by '/'), 2 text delimiter ("), 3 charset,
    4 first row, 5 column formats (none: Standard, as a double-click opens
    it), 6 language, 7 "Quoted field as text", 8 "Detect special numbers"
    (with it a 15/03/1980 becomes a date)."""
    return "CSV:%s,34,%d,1,,%d,%s,%s" % ("/".join(str(ord(c)) for c in separators), UTF8,
                                          PT_BR, _bool(quoted_as_text),
                                          _bool(detect_special_numbers))


def csv_export(separator, *, as_shown):
    """The target of a conversion to CSV: tokens 1 to 6 as for the import,
    7 "Quote all text cells" off, 8 numbers stored as numbers, 9 "Save cell
    contents as shown" (with it a date in a dd/mm/yy cell is written
    15/03/80, and an income in #,##0.00 as 1.500,50)."""
    return "csv:Text - txt - csv (StarCalc):%d,34,%d,1,,%d,false,true,%s" % (
        ord(separator), UTF8, PT_BR, _bool(as_shown))


def _bool(b):
    return "true" if b else "false"


class LibreOffice:
    """One private profile, made on first use and removed by `close`."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="lo_perfil_")
        os.makedirs(os.path.join(self.profile, "user"))
        with open(os.path.join(self.profile, "user", "registrymodifications.xcu"), "w") as f:
            f.write(_REGISTRY)

    def close(self):
        shutil.rmtree(self.profile, ignore_errors=True)

    def convert(self, files, target, outdir, infilter=None):
        """Converts every file in one start; returns the output paths, in
        the order of `files`. `target` is --convert-to's argument ("ods",
        "xlsx", or a csv_export string)."""
        os.makedirs(outdir, exist_ok=True)
        argv = [soffice(), "-env:UserInstallation=file://" + self.profile, "--headless",
                "--norestore", "--nologo"]
        if infilter is not None:
            argv.append("--infilter=" + infilter)
        argv += ["--convert-to", target, "--outdir", outdir, *files]
        # A HOME of its own: nothing of the user's LibreOffice is read.
        env = dict(os.environ, HOME=self.profile)
        r = subprocess.run(argv, capture_output=True, timeout=120, env=env)
        extension = target.split(":")[0]
        outputs = [os.path.join(outdir, os.path.splitext(os.path.basename(f))[0] + "." +
                                extension) for f in files]
        absent = [o for o in outputs if not os.path.exists(o)]
        if r.returncode != 0 or absent:
            raise AssertionError("soffice failed (%d), no %s:\n%s%s" % (
                r.returncode, absent, r.stdout.decode(errors="replace"),
                r.stderr.decode(errors="replace")))
        return outputs

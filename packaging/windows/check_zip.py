#!/usr/bin/python3
"""Makes the Windows ZIP with cpack in a scratch folder and checks what it holds.

    check_zip.py CPACK BUILD_FOLDER
"""

import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path


def main():
    cpack, build = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([cpack, "-G", "ZIP", "-B", scratch, "--config", str(Path(build) / "CPackConfig.cmake")],
                       check=True, stdout=subprocess.DEVNULL)
        archives = list(Path(scratch).glob("*.zip"))
        assert len(archives) == 1, archives
        with zipfile.ZipFile(archives[0]) as archive:
            names = sorted(Path(name).name for name in archive.namelist() if not name.endswith("/"))
            folders = {Path(name).parent for name in archive.namelist() if not name.endswith("/")}
            headers = {name: archive.read(name)[:2] for name in archive.namelist() if name.endswith((".exe", ".com"))}
    expected = ["LICENSE.txt", "brenvik-zezo-background.exe", "brenvik-zezo.com", "brenvik-zezo.exe"]
    assert names == expected, names
    assert len(folders) == 1, folders  # side by side: the window program finds the other beside itself
    assert all(header == b"MZ" for header in headers.values()), headers
    print(archives[0].name, names)


if __name__ == "__main__":
    main()

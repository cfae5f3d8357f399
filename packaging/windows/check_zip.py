#!/usr/bin/python3
"""Makes the Windows ZIP with cpack in a scratch folder and checks what it holds.

    check_zip.py CPACK BUILD_FOLDER WEBVIEW2_SDK_FOLDER
"""

import struct
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path


def pe_machine(image):
    """The machine a Windows program or DLL is for (0x8664: x64)."""
    header = struct.unpack_from("<I", image, 0x3C)[0]
    assert image[header:header + 4] == b"PE\0\0"
    return struct.unpack_from("<H", image, header + 4)[0]


def main():
    cpack, build, webview2_sdk = sys.argv[1:4]
    webview2_sdk = Path(webview2_sdk)
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([cpack, "-G", "ZIP", "-B", scratch, "--config", str(Path(build) / "CPackConfig.cmake")],
                       check=True, stdout=subprocess.DEVNULL)
        archives = list(Path(scratch).glob("*.zip"))
        assert len(archives) == 1, archives
        with zipfile.ZipFile(archives[0]) as archive:
            files = [Path(name) for name in archive.namelist() if not name.endswith("/")]
            # The host's catalogs and wx's, under locale/ beside the programs.
            catalogs = sorted(f"{path.parent.parent.name}/{path.name}" for path in files if path.suffix == ".mo")
            names = sorted(path.name for path in files if path.suffix != ".mo")
            folders = {path.parent for path in files if path.suffix != ".mo"}
            images = {Path(name).name: archive.read(name) for name in archive.namelist()
                      if name.endswith((".exe", ".com", ".dll"))}
            licence = next(archive.read(name) for name in archive.namelist() if name.endswith("LICENSE.txt"))
    expected = ["LICENSE.txt", "WebView2Loader.dll", "brenvik-zezo-background.exe", "brenvik-zezo.com",
                "brenvik-zezo.exe"]
    assert names == expected, names
    languages = [line.split("#")[0].strip() for line in (Path(__file__).parents[2] / "po/LINGUAS").read_text().splitlines()]
    # wx's beside ours, for each of our languages that Debian's wx3.2-i18n has.
    expected_catalogs = [f"{language}/brenvik-zezo.mo" for language in languages if language]
    expected_catalogs += [f"{language}/wxstd-3.2.mo" for language in languages
                          if language and Path(f"/usr/share/locale/{language}/LC_MESSAGES/wxstd-3.2.mo").exists()]
    assert catalogs == sorted(expected_catalogs), catalogs
    assert any(name.endswith("wxstd-3.2.mo") for name in catalogs), "wx3.2-i18n is not installed"
    assert len(folders) == 1, folders  # side by side: the window program finds the other beside itself
    assert all(image[:2] == b"MZ" for image in images.values()), list(images)
    # The SDK's x64 loader as Microsoft signed it, not stripped.
    assert pe_machine(images["WebView2Loader.dll"]) == 0x8664
    assert images["WebView2Loader.dll"] == (webview2_sdk / "build/native/x64/WebView2Loader.dll").read_bytes()
    # wx loads the loader by name and finds its function by name, at run time.
    window_program = images["brenvik-zezo.exe"]
    assert "WebView2Loader.dll".encode("utf-16-le") in window_program
    assert b"CreateCoreWebView2EnvironmentWithOptions\0" in window_program
    assert b"MIT License" in licence
    assert (webview2_sdk / "LICENSE.txt").read_bytes().replace(b"\r\n", b"\n") in licence.replace(b"\r\n", b"\n")
    print(archives[0].name, names)


if __name__ == "__main__":
    main()

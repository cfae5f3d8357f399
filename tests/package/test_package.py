"""The Debian package: built from the tree, checked file by file and by the Debian
and freedesktop validators, installed with apt-get, started from where it was
installed, then purged without a trace. Installing needs root; CI runs on a
throw-away machine as root."""

import os
import shutil
import subprocess
import tempfile
import unittest

from support.app import AppTestCase, RunningApp

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGE = "brenvik-zezo"
VERSION = os.environ.get("ZEZO_VERSION", "1.1.0")
DEB = os.path.join(ROOT, "build", "default", "package", f"{PACKAGE}_{VERSION}_amd64.deb")
# Set while this suite has the package installed, so that a run cut off midway is
# cleaned up by the next one.
MARKER = os.path.join(ROOT, "build", "default", "package", "installed-by-test")
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", "--no-install-recommends"]
APP_ID = "com.brenvik.zezo"

SHIPPED = {
    "/usr/bin/brenvik-zezo",
    "/usr/bin/brenvik-zezo-window",
    "/usr/bin/brenvik-zezo-background",
    f"/usr/share/applications/{APP_ID}.desktop",
    f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
    "/usr/lib/udev/rules.d/70-brenvik-zezo.rules",
    "/usr/share/man/man1/brenvik-zezo.1.gz",
    "/usr/share/man/man1/brenvik-zezo-window.1.gz",
    "/usr/share/man/man1/brenvik-zezo-background.1.gz",
    "/usr/share/bash-completion/completions/brenvik-zezo",
    f"/usr/share/doc/{PACKAGE}/copyright",
    f"/usr/share/doc/{PACKAGE}/changelog.gz",
} | {f"/usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in (16, 24, 32, 48, 64, 128, 256)}


def languages():
    """The catalogs' language codes, as po/LINGUAS lists them."""
    with open(os.path.join(ROOT, "po", "LINGUAS")) as listing:
        return [line.strip() for line in listing if line.strip() and not line.startswith("#")]


SHIPPED |= {f"/usr/share/locale/{code}/LC_MESSAGES/{PACKAGE}.mo" for code in languages()}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def installed():
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], capture_output=True, text=True).stdout
    return "install ok installed" in status


def purge():
    subprocess.run(APT + ["purge", PACKAGE], check=True, capture_output=True, env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})


class PackageTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        subprocess.run([os.path.join(ROOT, "scripts", "package")], check=True, capture_output=True)
        if os.path.exists(MARKER) and installed():
            purge()
        if os.path.exists(MARKER):
            os.unlink(MARKER)

    def test_the_package_holds_the_program_and_its_desktop_files(self):
        files = {line.split()[-1].lstrip(".") for line in run("dpkg-deb", "--contents", DEB).splitlines()
                 if not line.startswith("d")}
        self.assertEqual(files, SHIPPED)

        control = run("dpkg-deb", "--field", DEB, "Depends")
        for library in ("libserialport0", "libwxgtk-webview3.2-1", "libwebkit2gtk-4.0-37", "libc6"):
            self.assertIn(library, control, "dependencies come from dpkg-shlibdeps")
        for package in ("xdg-utils", "wx3.2-i18n"):
            self.assertIn(package, control)

    def test_the_desktop_entry_and_metainfo_validate(self):
        unpacked = tempfile.mkdtemp(prefix="zezo-deb-")
        self.addCleanup(shutil.rmtree, unpacked)
        run("dpkg-deb", "-x", DEB, unpacked)
        run("desktop-file-validate", f"{unpacked}/usr/share/applications/{APP_ID}.desktop")
        run("appstreamcli", "validate", "--no-net", f"{unpacked}/usr/share/metainfo/{APP_ID}.metainfo.xml")
        with open(f"{unpacked}/usr/lib/udev/rules.d/70-brenvik-zezo.rules") as rules:
            lines = [line for line in rules if line.strip() and not line.startswith("#")]
        self.assertEqual(len(lines), 2)
        for vendor, line in zip(("239a", "2e8a"), lines):
            self.assertIn(f'ATTRS{{idVendor}}=="{vendor}"', line)
            self.assertIn('TAG+="uaccess"', line)
            self.assertIn('ENV{ID_MM_DEVICE_IGNORE}="1"', line)

    def test_the_licence_is_the_same_in_the_package_as_in_the_tree(self):
        unpacked = tempfile.mkdtemp(prefix="zezo-deb-")
        self.addCleanup(shutil.rmtree, unpacked)
        run("dpkg-deb", "-x", DEB, unpacked)
        with open(f"{unpacked}/usr/share/doc/{PACKAGE}/copyright") as copyright_file:
            paragraphs = copyright_file.read().split("\n\n")
        files = next(p for p in paragraphs if p.startswith("Files: *"))
        self.assertIn("License: Expat", files.splitlines())
        licence = next(p for p in paragraphs if p.startswith("License: Expat"))
        # The Debian form: one space before each line, a lone "." for an empty line.
        licence_text = " ".join(line.strip() for line in licence.splitlines()[1:] if line.strip() != ".")
        with open(os.path.join(ROOT, "LICENSE")) as tree_licence:
            permission = tree_licence.read().split("Permission is hereby granted", 1)[1]
        self.assertEqual(" ".join(licence_text.split()), " ".join(("Permission is hereby granted" + permission).split()))
        with open(f"{unpacked}/usr/share/metainfo/{APP_ID}.metainfo.xml") as metainfo:
            self.assertIn("<project_license>MIT</project_license>", metainfo.read())

    def test_lintian_finds_no_errors_or_warnings(self):
        report = subprocess.run(["lintian", DEB], capture_output=True, text=True)
        findings = [line for line in report.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(findings, [], report.stdout)

    def test_installs_starts_and_is_purged_without_a_trace(self):
        if installed():
            self.skipTest(f"{PACKAGE} is installed on this machine already; not touching it")
        open(MARKER, "w").close()
        self.addCleanup(lambda: os.path.exists(MARKER) and os.unlink(MARKER))
        self.addCleanup(lambda: installed() and purge())
        subprocess.run(APT + ["install", DEB], check=True, capture_output=True,
                       env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
        self.assertTrue(installed())
        listed = set(run("dpkg", "-L", PACKAGE).split())
        self.assertTrue(SHIPPED <= listed)
        for path in SHIPPED:
            self.assertTrue(os.path.isfile(path), path)

        app = RunningApp(self.display, self.home, binary="/usr/bin/brenvik-zezo")
        self.apps.append(app)
        self.assertEqual(app.page.evaluate("document.title"), "Brenvik Zezo")
        self.assertEqual(app.close_window(), 0)

        purge()
        self.assertFalse(installed())
        left = [path for path in listed if os.path.exists(path) and not os.path.isdir(path)]
        self.assertEqual(left, [])
        for folder in ("/usr/bin", "/usr/share/applications", "/usr/share/metainfo", "/usr/lib/udev/rules.d",
                       "/usr/share/man/man1", "/usr/share/doc", "/var/lib/dpkg/info"):
            self.assertEqual([name for name in os.listdir(folder) if PACKAGE in name or APP_ID in name], [], folder)
        for size in (16, 24, 32, 48, 64, 128, 256):
            self.assertFalse(os.path.exists(f"/usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"))


if __name__ == "__main__":
    unittest.main()

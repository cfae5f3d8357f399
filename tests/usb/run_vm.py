#!/usr/bin/python3
"""Boots Debian's kernel under QEMU (software emulation) on this machine's own root
file system, read-only over 9p with a tmpfs overlay, and runs the pad's USB cases
(guest_cases.py) inside it, where a configfs gadget on dummy_hcd is a real USB
serial pad. The guest's output is copied to ours; its exit code becomes ours.

Usage: run_vm.py OUT_FOLDER [unittest arguments...]. OUT_FOLDER is shared with the
guest, writable, and holds the initramfs, the guest's own run script and its result.
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# What the initramfs needs to reach the root file system: virtio's PCI transport,
# 9p over it, and the overlay. Their dependencies come from modinfo.
BOOT_MODULES = ["virtio_pci", "9pnet_virtio", "9p", "overlay"]


def kernel_release():
    releases = sorted(name[len("vmlinuz-"):] for name in os.listdir("/boot") if name.startswith("vmlinuz-"))
    if not releases:
        sys.exit("no kernel under /boot: install linux-image-amd64 (scripts/bootstrap)")
    return releases[-1]


def modinfo(release, field, module):
    return subprocess.run(["modinfo", "-k", release, "-F", field, module],
                          check=True, capture_output=True, text=True).stdout.strip()


def with_dependencies(release, modules):
    """The modules' files, each after what it depends on."""
    ordered, seen = [], set()

    def visit(module):
        module = module.replace("-", "_")
        if module in seen:
            return
        seen.add(module)
        for dependency in filter(None, modinfo(release, "depends", module).split(",")):
            visit(dependency)
        path = modinfo(release, "filename", module)
        if path != "(builtin)":
            ordered.append(path)

    for module in modules:
        visit(module)
    return ordered


def build_initramfs(release, folder):
    tree = os.path.join(folder, "initramfs")
    shutil.rmtree(tree, ignore_errors=True)
    for sub in ("bin", "dev", "proc", "sys", "lower", "layers", "root", "modules"):
        os.makedirs(os.path.join(tree, sub))
    shutil.copy("/bin/busybox", os.path.join(tree, "bin/busybox"))
    order = []
    for index, path in enumerate(with_dependencies(release, BOOT_MODULES)):
        name = f"{index:02d}-{os.path.basename(path)}"
        shutil.copy(path, os.path.join(tree, "modules", name))
        order.append(name)
    with open(os.path.join(tree, "modules/order"), "w") as listing:
        listing.write("\n".join(order) + "\n")
    shutil.copy(os.path.join(HERE, "initramfs_init"), os.path.join(tree, "init"))
    os.chmod(os.path.join(tree, "init"), 0o755)
    image = os.path.join(folder, "initramfs.cpio")
    with open(image, "wb") as out:
        files = subprocess.run(["find", "."], cwd=tree, check=True, capture_output=True).stdout
        subprocess.run(["cpio", "--quiet", "-o", "-H", "newc"], cwd=tree, input=files, stdout=out, check=True)
    return image


def write_guest_run(folder, arguments):
    """The script the guest runs once its root is up, with the case arguments."""
    result = os.path.join(folder, "result")
    if os.path.exists(result):
        os.remove(result)
    script = os.path.join(folder, "guest_run")
    environment = {name: value for name, value in os.environ.items() if name.startswith("ZEZO_")}
    with open(script, "w") as out:
        out.write("#!/bin/sh\n")
        for name, value in sorted(environment.items()):
            out.write(f"export {name}='{value}'\n")
        out.write(f"cd '{HERE}'\n")
        quoted = " ".join(f"'{argument}'" for argument in arguments)
        out.write(f"/usr/bin/python3 -m unittest -v guest_cases {quoted} 2>&1\n")
        out.write(f"echo $? > '{result}'\n")
    os.chmod(script, 0o755)
    return script, result


def main():
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    release = kernel_release()
    image = build_initramfs(release, folder)
    script, result = write_guest_run(folder, sys.argv[2:])
    command = [
        "qemu-system-x86_64", "-accel", "tcg,tb-size=256", "-m", "512", "-smp", "2",
        "-nographic", "-no-reboot", "-nodefaults", "-serial", "stdio",
        "-kernel", f"/boot/vmlinuz-{release}", "-initrd", image,
        "-append", f"console=ttyS0 quiet loglevel=3 panic=-1 zezo.run={script} zezo.out={folder}",
        "-virtfs", "local,path=/,mount_tag=root,security_model=none,readonly=on,multidevs=remap",
        "-virtfs", f"local,path={folder},mount_tag=out,security_model=none,multidevs=remap",
    ]
    started = time.monotonic()
    qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(qemu.pid, 0)
    qemu.returncode = os.waitstatus_to_exitcode(status)
    print(f"qemu: {time.monotonic() - started:.0f} s, peak memory {usage.ru_maxrss // 1024} MiB, "
          f"exit {qemu.returncode}", flush=True)
    try:
        with open(result) as answer:
            return int(answer.read().strip() or 1)
    except FileNotFoundError:
        print("the guest ended without a result (see its output above)", flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main())

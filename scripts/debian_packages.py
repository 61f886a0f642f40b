"""Debian packages that a test or benchmark script needs, installed when missing.

    sys.path.insert(0, "<checkout>/scripts")
    from debian_packages import install, install_for

Scripts that run side by side (ctest -j) can want packages at the same moment,
and apt takes one install at a time: a lock of ours puts their installs in
turn, and apt waits for any other apt (scripts/setup, scripts/build-windows)
instead of failing at once.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile

_LOCK = os.path.join(tempfile.gettempdir(), "pelmarino-apt.lock")
_APT_WAIT = ["-o", "DPkg::Lock::Timeout=600"]


def installed(package):
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                            capture_output=True, text=True)
    return "install ok installed" in status.stdout


def _sudo():
    """The prefix that runs apt as root, or None when this user cannot."""
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"],
                                               capture_output=True).returncode == 0:
        return ["sudo", "-n"]
    return None


def install(packages, who, required=True):
    """Installs those of `packages` that are missing; True when all are there.

    When they cannot be installed (no apt, not root and no password-less sudo,
    apt failing), a `required` install ends the script with one line naming
    `who` and the packages; otherwise it returns False and the caller decides
    (a test may skip)."""
    if shutil.which("dpkg-query") and not [p for p in packages if not installed(p)]:
        return True
    sudo = _sudo() if shutil.which("apt-get") else None
    if sudo is None:
        return _cannot(who, packages, "apt-get as root is not available", required)
    with open(_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        missing = [p for p in packages if not installed(p)]
        if not missing:
            return True
        print(f"{who}: installing {' '.join(missing)}", file=sys.stderr)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        # A failed refresh leaves the lists as they were; the install may still
        # find its packages in them.
        subprocess.run(sudo + ["apt-get"] + _APT_WAIT + ["update", "-qq"], env=env,
                       capture_output=True)
        done = subprocess.run(sudo + ["apt-get"] + _APT_WAIT +
                              ["install", "-y", "-qq", "--no-install-recommends"] + missing,
                              env=env, capture_output=True, text=True)
        if done.returncode != 0:
            last = (done.stderr.strip().splitlines() or ["no message"])[-1]
            return _cannot(who, missing, f"apt-get failed: {last}", required)
    return True


def install_for(program, package, who):
    """Installs `package` unless `program` is already on the PATH."""
    if shutil.which(program) is None:
        install([package], who)


def _cannot(who, packages, why, required):
    if required:
        print(f"{who}: cannot install {' '.join(packages)}: {why}", file=sys.stderr)
        sys.exit(1)
    return False

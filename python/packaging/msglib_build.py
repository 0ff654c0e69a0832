"""The build backend (PEP 517) that pip uses for `pip install .` and
`pip wheel .`: CMake builds the Python module alone (no tests, no examples)
and this writes the wheel itself, a zip file with the package folder and its
metadata, so that the build needs nothing beyond Python and CMake: no
`wheel` package, which a fresh venv of Debian's Python lacks, and no package
index (pyproject.toml requires nothing, so pip's isolated build works offline
too).

The wheel's package folder msglib/ holds the module, the shared library it
links (libmsglib.so.N, found through the module's RUNPATH $ORIGIN), the type
stubs and py.typed; msglib-stubs/ holds the stubs again, for editors.

The CMake build folder is build/python-package/<interpreter> in the
checkout, one for each interpreter (its cache names the interpreter's
headers), reused by the next build for the same one; the environment
variable MSGLIB_PACKAGE_BUILD_DIR chooses another folder, configured afresh
when the interpreter differs from the one it was configured for;
CMAKE_BUILD_PARALLEL_LEVEL sets how many jobs build it (CMake reads it; by
default the build tool chooses). The build's output goes to pip's log,
which `pip install -v` shows as it comes. The wheel takes the files that the
build lists in python/wheel_files.txt, and no other file the folder holds.

An editable install (`pip install -e .`, PEP 660) builds the same folder and
installs, instead of the files, a .pth file with the path of the build's
python/ folder, which holds msglib/ (the module with the library beside it)
and msglib-stubs/: a rebuild there (pip install -e . again, or cmake --build
<folder> --target msglib_python) is what the interpreter imports next.

An interpreter older than pyproject.toml's requires-python is refused
before anything is built (pip refuses it too, from the metadata).
"""
import base64
import hashlib
import os
import platform
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAME = "msglib"
SUMMARY = "The message classes of the pricing service's dictionary, with JSON, pickling and type stubs"


def _version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\s*msglib\s+VERSION\s+([0-9.]+)", f.read())
    if not found:
        raise RuntimeError("CMakeLists.txt gives no version of the project msglib")
    return found.group(1)


def requires_python():
    """pyproject.toml's requires-python (">=3.10"), read without tomllib,
    which the oldest interpreters that this must refuse lack."""
    with open(os.path.join(SOURCE, "pyproject.toml"), encoding="utf-8") as f:
        found = re.search(r'^requires-python\s*=\s*"(>=\s*(\d+)\.(\d+))"\s*$', f.read(), re.M)
    if not found:
        raise RuntimeError('pyproject.toml gives no requires-python = ">=X.Y"')
    return found.group(1), (int(found.group(2)), int(found.group(3)))


def refuse_older_python():
    """Raises when this interpreter is older than the module's C API: at
    once, not when the compiler meets the first call it lacks."""
    text, oldest = requires_python()
    if sys.version_info[:2] < oldest:
        raise RuntimeError(f"msglib needs Python {oldest[0]}.{oldest[1]} or newer (requires-python {text} in "
                           f"pyproject.toml): {sys.executable} is Python {platform.python_version()}")


def _tag():
    """The wheel's tag: this interpreter, its ABI and platform."""
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
    return f"{interpreter}-{interpreter}-{platform}"


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\nSummary: {SUMMARY}\n"
            f"Requires-Python: {requires_python()[0]}\nClassifier: Programming Language :: Python :: 3\n"
            "Classifier: Programming Language :: C++\nClassifier: Typing :: Typed\n")


def _wheel_file():
    return f"Wheel-Version: 1.0\nGenerator: msglib_build\nRoot-Is-Purelib: false\nTag: {_tag()}\n"


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def _interpreter():
    """The interpreter that the module is built for: a venv's base
    interpreter, whose headers and ABI the venv shares, so that every venv of
    one interpreter shares one build, which outlives the venvs."""
    return os.path.realpath(getattr(sys, "_base_executable", None) or sys.executable)


def _build_folder():
    chosen = os.environ.get("MSGLIB_PACKAGE_BUILD_DIR")
    if chosen:
        return chosen
    interpreter = _interpreter()
    key = hashlib.sha256(f"{interpreter}\n{sysconfig.get_paths()['include']}".encode()).hexdigest()[:10]
    return os.path.join(SOURCE, "build", "python-package", f"{sys.implementation.cache_tag}-{key}")


def _configured_interpreter(build):
    """The interpreter that the build folder was configured for, or None."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as cache:
            for line in cache:
                if line.startswith("Python_EXECUTABLE:"):
                    return line.split("=", 1)[1].strip()
    except FileNotFoundError:
        pass
    return None


def package_files(build):
    """The files of the wheel's package folders, as (name in the wheel, file
    on disk): those that the build lists, each of which must be there."""
    listing = os.path.join(build, "python", "wheel_files.txt")
    if not os.path.isfile(listing):
        raise RuntimeError(f"the build in {build} lists no files for the wheel ({listing})")
    files = []
    with open(listing, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                name, path = line.rstrip("\n").split("\t")
                path = os.path.join(build, path)
                if not os.path.isfile(path):
                    raise RuntimeError(f"the build left no {name} ({path})")
                files.append((name, path))
    return files


def configure_command(build, interpreter):
    """The CMake command that configures the build folder for the
    interpreter: afresh when it was configured for another one."""
    command = ["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DMSGLIB_TESTS=OFF",
               "-DMSGLIB_EXAMPLES=OFF", "-DMSGLIB_BENCHMARKS=OFF", "-DMSGLIB_PYTHON=ON",
               "-DMSGLIB_PYTHON_PACKAGE=ON", f"-DPython_EXECUTABLE={interpreter}"]
    configured = _configured_interpreter(build)
    if configured is not None and configured != interpreter:
        # The cache holds the other interpreter's headers and libraries.
        command.append("--fresh")
    if shutil.which("ninja") and configured != interpreter:
        command += ["-G", "Ninja"]
    return command


def _build_package():
    """Builds the module with CMake; the build folder."""
    refuse_older_python()
    build = _build_folder()
    # pip shows a build's output only when it fails, or with -v.
    subprocess.run(configure_command(build, _interpreter()), check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", build, "--target", "msglib_python"], check=True, stdout=sys.stderr)
    return build


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def editable_files(build):
    """The editable wheel's one file, as (name in the wheel, data): a .pth
    file with the path of the build's folder of packages, which must hold
    every file that a wheel would, under its name there."""
    folder = os.path.join(os.path.abspath(build), "python")
    for name, _ in package_files(build):
        if not os.path.isfile(os.path.join(folder, name)):
            raise RuntimeError(f"the build in {build} left no {name} in {folder}")
    return [(f"__editable__.{NAME}-{_version()}.pth", f"{folder}\n".encode())]


def wheel_entries(files, extra=()):
    """The wheel's entries, as (name, data, mode): the files, then the extra
    entries (name, data), the metadata, and last the RECORD, which lists
    every entry with its hash and itself without one."""
    dist_info = _dist_info()
    entries = []
    for name, path in files:
        with open(path, "rb") as f:
            entries.append((name, f.read(), 0o755 if name.endswith(".so") or ".so." in name else 0o644))
    entries += [(name, data, 0o644) for name, data in extra]
    entries.append((f"{dist_info}/METADATA", _metadata().encode(), 0o644))
    entries.append((f"{dist_info}/WHEEL", _wheel_file().encode(), 0o644))
    entries.append((f"{dist_info}/top_level.txt", f"{NAME}\n{NAME}-stubs\n".encode(), 0o644))
    record = "".join(_record_line(name, data) for name, data, _ in entries) + f"{dist_info}/RECORD,,\n"
    entries.append((f"{dist_info}/RECORD", record.encode(), 0o644))
    return entries


def _write_wheel(directory, files, extra=()):
    wheel_name = f"{NAME}-{_version()}-{_tag()}.whl"
    entries = wheel_entries(files, extra)
    os.makedirs(directory, exist_ok=True)
    with zipfile.ZipFile(os.path.join(directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return wheel_name


# PEP 517's hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = os.path.join(metadata_directory, _dist_info())
    os.makedirs(dist_info, exist_ok=True)
    for name, text in (("METADATA", _metadata()), ("WHEEL", _wheel_file()), ("top_level.txt", f"{NAME}\n{NAME}-stubs\n")):
        with open(os.path.join(dist_info, name), "w", encoding="utf-8") as f:
            f.write(text)
    return _dist_info()


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, package_files(_build_package()))


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, [], editable_files(_build_package()))

"""The wheel that pip builds (python/packaging/msglib_build.py), checked
without building one: the files that this build lists for it, and a wheel
written from small stand-ins of them. The wheel holds the module with the
library beside it, the stubs, the metadata and a RECORD of every entry,
itself included; no other file of the build folder gets in."""
import base64
import hashlib
import os
import sys
import zipfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "packaging"))
import msglib_build  # noqa: E402

BUILD = os.path.dirname(os.path.normpath(os.environ["PYTHONPATH"].split(os.pathsep)[0]))
DIST_INFO = msglib_build._dist_info()


def expected_names(files):
    """The entries a wheel of these package files must hold."""
    return {name for name, _ in files} | {f"{DIST_INFO}/{n}" for n in ("METADATA", "WHEEL", "top_level.txt", "RECORD")}


def test_the_build_lists_the_module_the_library_and_the_stubs():
    files = msglib_build.package_files(BUILD)
    names = [name for name, _ in files]
    assert len(names) == len(set(names)), names
    module = [n for n in names if n.startswith("msglib/__init__.") and n.endswith(".so")]
    assert len(module) == 1, names
    # The library that the module needs, under the name it needs it by.
    with open(dict(files)[module[0]], "rb") as f:
        binary = f.read()
    libraries = [n for n in names if n.startswith("msglib/libmsglib.so.")]
    assert len(libraries) == 1, names
    assert libraries[0][len("msglib/"):].encode() + b"\0" in binary
    assert set(names) - set(module) - set(libraries) == {"msglib/__init__.pyi", "msglib/py.typed",
                                                         "msglib-stubs/__init__.pyi"}


@pytest.fixture
def stand_in_build(tmp_path):
    """A build folder with this build's list of files, each a few bytes, and
    beside them what an earlier build for another interpreter left: another
    module, another version of the library."""
    listing = os.path.join(BUILD, "python", "wheel_files.txt")
    with open(listing, encoding="utf-8") as f:
        text = f.read()
    for line in text.splitlines():
        name, path = line.split("\t")
        os.makedirs(os.path.dirname(tmp_path / path), exist_ok=True)
        (tmp_path / path).write_bytes(f"the file {name}".encode())
    os.makedirs(tmp_path / "python" / "msglib", exist_ok=True)
    (tmp_path / "python" / "wheel_files.txt").write_text(text, encoding="utf-8")
    for stale in ("__init__.cpython-39-x86_64-linux-gnu.so", "libmsglib.so.1", "old.pyi"):
        (tmp_path / "python" / "msglib" / stale).write_bytes(b"stale")
    return tmp_path


def test_a_wheel_holds_what_the_build_lists_and_a_record_of_it(stand_in_build, tmp_path):
    files = msglib_build.package_files(str(stand_in_build))
    name = msglib_build._write_wheel(str(tmp_path / "wheels"), files)
    with zipfile.ZipFile(tmp_path / "wheels" / name) as wheel:
        names = wheel.namelist()
        assert sorted(names) == sorted(expected_names(files))
        assert not any("stale" in wheel.read(n).decode(errors="replace") for n in names)
        record = wheel.read(f"{DIST_INFO}/RECORD").decode().splitlines()
        listed = {}
        for line in record:
            path, digest, size = line.rsplit(",", 2)
            listed[path] = (digest, size)
        assert set(listed) == set(names)
        assert listed[f"{DIST_INFO}/RECORD"] == ("", "")
        for n in names:
            if n == f"{DIST_INFO}/RECORD":
                continue
            data = wheel.read(n)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            assert listed[n] == (f"sha256={digest}", str(len(data))), n


def test_a_file_the_build_lists_but_left_out_fails_the_wheel(stand_in_build):
    for name, path in msglib_build.package_files(str(stand_in_build)):
        os.rename(path, path + ".gone")
        with pytest.raises(RuntimeError, match=name):
            msglib_build.package_files(str(stand_in_build))
        os.rename(path + ".gone", path)


def test_one_build_folder_for_each_interpreter(monkeypatch):
    monkeypatch.delenv("MSGLIB_PACKAGE_BUILD_DIR", raising=False)
    folders = {}
    for executable, include in (("/usr/bin/python3.11", "/usr/include/python3.11"),
                                ("/root/.pyenv/versions/3.11.7/bin/python3.11",
                                 "/root/.pyenv/versions/3.11.7/include/python3.11")):
        monkeypatch.setattr(msglib_build, "_interpreter", lambda executable=executable: executable)
        monkeypatch.setattr(msglib_build.sysconfig, "get_paths", lambda include=include: {"include": include})
        folders[executable] = msglib_build._build_folder()
        assert folders[executable] == msglib_build._build_folder()
    assert len(set(folders.values())) == 2
    for folder in folders.values():
        assert os.path.dirname(folder) == os.path.join(msglib_build.SOURCE, "build", "python-package")
    monkeypatch.setenv("MSGLIB_PACKAGE_BUILD_DIR", "/elsewhere")
    assert msglib_build._build_folder() == "/elsewhere"


def test_a_folder_configured_for_another_interpreter_is_configured_afresh(tmp_path):
    first, second = "/usr/bin/python3.11", "/root/.pyenv/versions/3.11.7/bin/python3.11"
    assert "--fresh" not in msglib_build.configure_command(str(tmp_path), first)
    (tmp_path / "CMakeCache.txt").write_text(f"CMAKE_BUILD_TYPE:STRING=Release\nPython_EXECUTABLE:FILEPATH={first}\n")
    assert "--fresh" not in msglib_build.configure_command(str(tmp_path), first)
    command = msglib_build.configure_command(str(tmp_path), second)
    assert "--fresh" in command and f"-DPython_EXECUTABLE={second}" in command


def test_the_oldest_python_is_said_once_for_pip_and_cmake():
    """pyproject.toml's requires-python reaches the metadata that pip checks,
    and CMake asks the same of the interpreter it builds for."""
    import re
    import tomllib
    with open(os.path.join(msglib_build.SOURCE, "pyproject.toml"), "rb") as f:
        requires = tomllib.load(f)["project"]["requires-python"]
    assert f"\nRequires-Python: {requires}\n" in msglib_build._metadata()
    with open(os.path.join(msglib_build.SOURCE, "python", "CMakeLists.txt"), encoding="utf-8") as f:
        oldest = re.search(r"^set\(python_oldest (\S+)\)$", f.read(), re.M).group(1)
    assert requires == f">={oldest}"


class Built(Exception):
    """What the build's first command raises here: the build began."""


# Pythons about the oldest that requires-python names (3.10): an older one is
# refused before anything is built, and the build begins for that one on.
VERSIONS = [((3, 9, 18, "final", 0), False), ((3, 10, 0, "final", 0), True), ((3, 10, 13, "final", 0), True)]


@pytest.mark.parametrize("version, builds", VERSIONS, ids=[".".join(map(str, v[0][:3])) for v in VERSIONS])
@pytest.mark.parametrize("hook", ["build_wheel", "build_editable"])
def test_the_oldest_python_named_is_the_oldest_built_for(hook, version, builds, monkeypatch, tmp_path):
    def built(command, **kwargs):
        raise Built(command)

    monkeypatch.setenv("MSGLIB_PACKAGE_BUILD_DIR", str(tmp_path / "build"))
    monkeypatch.setattr(msglib_build.subprocess, "run", built)
    monkeypatch.setattr(sys, "version_info", version)
    with pytest.raises(Built) if builds else \
            pytest.raises(RuntimeError, match=r"msglib needs Python 3\.10 or newer .*: .* is Python "):
        getattr(msglib_build, hook)(str(tmp_path))


@pytest.fixture
def editable_build(stand_in_build):
    """The stand-in build with the library beside the module, where the
    build for pip copies it."""
    for name, path in msglib_build.package_files(str(stand_in_build)):
        if not os.path.isfile(stand_in_build / "python" / name):
            (stand_in_build / "python" / name).write_bytes(b"the file, copied")
    return stand_in_build


def test_an_editable_wheel_holds_a_path_to_the_build(editable_build, tmp_path):
    """pip install -e: the wheel holds a .pth file naming the build's folder of
    packages, which holds what a wheel would, and no package file."""
    files = msglib_build.package_files(str(editable_build))
    data = msglib_build.editable_files(str(editable_build))
    name = msglib_build._write_wheel(str(tmp_path / "wheels"), [], data)
    with zipfile.ZipFile(tmp_path / "wheels" / name) as wheel:
        names = wheel.namelist()
        pth = [n for n in names if n.endswith(".pth")]
        assert sorted(names) == sorted(pth + list(expected_names([])))
        assert len(pth) == 1 and "/" not in pth[0]
        assert wheel.read(pth[0]).decode() == f"{editable_build / 'python'}\n"
    for name, _ in files:
        os.rename(editable_build / "python" / name, tmp_path / "gone")
        with pytest.raises(RuntimeError, match=name):
            msglib_build.editable_files(str(editable_build))
        os.rename(tmp_path / "gone", editable_build / "python" / name)


def test_an_editable_wheel_names_a_relative_build_folder_by_its_whole_path(editable_build, tmp_path, monkeypatch):
    """MSGLIB_PACKAGE_BUILD_DIR given relative (to the checkout, where pip
    runs the backend): the .pth file names the build's folder from the root,
    so that the interpreter finds it whatever folder it starts in."""
    monkeypatch.chdir(editable_build.parent.parent)
    monkeypatch.setenv("MSGLIB_PACKAGE_BUILD_DIR", os.path.relpath(editable_build))
    monkeypatch.setattr(msglib_build.subprocess, "run", lambda command, **kwargs: None)
    name = msglib_build.build_editable(str(tmp_path / "wheels"))
    with zipfile.ZipFile(tmp_path / "wheels" / name) as wheel:
        pth = [n for n in wheel.namelist() if n.endswith(".pth")]
        assert [wheel.read(n).decode() for n in pth] == [f"{editable_build / 'python'}\n"]

"""Starts vostrel-host on a free loopback port in a folder of its own and talks to it."""
import os
import resource
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("VOSTREL_BIN", os.path.join(os.path.dirname(__file__), "../../build/bin"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Host:
    """vostrel-host copied into <tmp>/host, so its record file CgiFrm1.txt is this test's own."""

    def __init__(self, files=None, idle_timeout_ms=None, library_beside=True, locale=None, descriptor_limit=None):
        self.tmp = tempfile.mkdtemp(prefix="vostrel-test-")
        self.www = os.path.join(self.tmp, "www")
        self.host_dir = os.path.join(self.tmp, "host")
        os.makedirs(self.www)
        os.makedirs(self.host_dir)
        for name, data in (files or {}).items():
            path = os.path.join(os.fsencode(self.www), os.fsencode(name))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        shutil.copy(os.path.join(BIN, "vostrel-host"), self.host_dir)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        if library_beside:
            shutil.copy(os.path.join(BIN, "libvostrel.so"), self.host_dir)
        else:
            self.lib_dir = os.path.join(self.tmp, "lib")
            os.makedirs(self.lib_dir)
            shutil.copy(os.path.join(BIN, "libvostrel.so"), self.lib_dir)
            env["LD_LIBRARY_PATH"] = self.lib_dir
        if idle_timeout_ms:
            env["VOSTREL_IDLE_TIMEOUT_MS"] = str(idle_timeout_ms)
        if locale:
            env["LC_ALL"] = locale
        self.record = os.path.join(self.host_dir, "CgiFrm1.txt")
        for _ in range(5):   # another program may take the port between probe and start
            self.port = free_port()
            limit = None
            if descriptor_limit:   # soft and hard: the host cannot raise it
                limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (descriptor_limit, descriptor_limit))
            self.proc = subprocess.Popen([os.path.join(self.host_dir, "vostrel-host"), self.www, str(self.port)],
                                         env=env, stderr=subprocess.PIPE, preexec_fn=limit)
            if self._wait_listening():
                self.stderr = b""
                return
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.wait()
            self.proc.stderr.close()
        shutil.rmtree(self.tmp, ignore_errors=True)
        raise RuntimeError("vostrel-host did not start")

    def _wait_listening(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return False
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    def stop(self, sig=signal.SIGTERM):
        """Ends the host with `sig`; it must end cleanly."""
        self.proc.send_signal(sig)
        code = self.proc.wait(timeout=10)
        self.proc.stderr.close()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return code

    def stderr_line(self, containing, timeout=5):
        """The next line the host writes on its standard error that contains `containing`
        (bytes), waiting up to `timeout` seconds; lines before it are passed over."""
        fd = self.proc.stderr.fileno()
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.stderr:
                line, self.stderr = self.stderr.split(b"\n", 1)
                if containing in line:
                    return line
            if not select.select([fd], [], [], max(0, deadline - time.monotonic()))[0]:
                return None
            data = os.read(fd, 65536)
            if not data:
                return None
            self.stderr += data

    def connect(self, timeout=5, receive_buffer=None):
        """A connection; a small receive_buffer makes the server's writes wait for our reads."""
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        s.settimeout(timeout)
        s.connect(("127.0.0.1", self.port))
        return s

    def exchange(self, request, timeout=5):
        """Sends raw bytes and reads until the server closes (or the time-out)."""
        with self.connect(timeout) as s:
            s.sendall(request)
            return read_until_close(s)

    def record_bytes(self):
        if not os.path.exists(self.record):
            return None
        with open(self.record, "rb") as f:
            return f.read()


def read_until_close(s):
    chunks = []
    try:
        while True:
            data = s.recv(65536)
            if not data:
                break
            chunks.append(data)
    except (socket.timeout, ConnectionResetError):
        chunks.append(b"<no close>")
    return b"".join(chunks)


class AnswerReader:
    """Reads answers one at a time from a connection that may deliver several in one piece."""

    def __init__(self, s):
        self.s = s
        self.buffer = b""

    def _more(self):
        data = self.s.recv(65536)
        if not data:
            raise AssertionError("closed inside an answer: %r" % self.buffer[:200])
        self.buffer += data

    def answer(self, head_request=False):
        """One answer with a Content-Length: (head bytes up to the empty line, body bytes)."""
        while b"\r\n\r\n" not in self.buffer:
            self._more()
        head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        if head_request:
            length = 0
        while len(self.buffer) < length:
            self._more()
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return head + b"\r\n\r\n", body

    def closed(self, timeout=3):
        return not self.buffer and closed_by_server(self.s, timeout)


def read_answer(s, head_request=False):
    """One answer from a connection that carries only this one so far."""
    return AnswerReader(s).answer(head_request)


def closed_by_server(s, timeout=3):
    s.settimeout(timeout)
    try:
        return s.recv(1) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


class HostTest(unittest.TestCase):
    files = {}
    idle_timeout_ms = None

    @classmethod
    def setUpClass(cls):
        cls.host = Host(cls.files, cls.idle_timeout_ms)

    @classmethod
    def tearDownClass(cls):
        assert cls.host.stop() == 0, "vostrel-host did not end cleanly"

"""Hostile requests: bad body lengths, oversized lines, slow clients. Every one gets a clear
answer or a time-out, the record file stays as it was and everybody else is served."""
import os
import select
import socket
import struct
import threading
import time
import unittest

from vostrel_harness import Host, HostTest, closed_by_server, read_answer, read_until_close

IDLE_MS = 1500   # the server's request time-out for this suite (VOSTREL_IDLE_TIMEOUT_MS)
FORM = b"POST /cgi-bin/cgifrm1.exe HTTP/1.1\r\nHost: x\r\n"


def status_of(answer):
    return answer.split(b"\r\n", 1)[0]


class Hostile(HostTest):
    files = {"index.htm": b"index", "big.bin": b"B" * (2 * 1024 * 1024)}
    idle_timeout_ms = IDLE_MS

    def served_meanwhile(self):
        out = self.host.exchange(b"GET /index.htm HTTP/1.0\r\n\r\n", timeout=5)
        return out.endswith(b"\r\n\r\nindex")

    def test_bad_declarations_get_a_clear_answer(self):
        # (request, status line) — and the connection is closed after it
        cases = [
            (FORM + b"\r\nFirstName=NoLength", b"HTTP/1.1 411 Length Required"),
            (FORM + b"Content-Length: 0\r\n\r\n", b"HTTP/1.1 400 Bad Request"),
            (FORM + b"Content-Length: -5\r\n\r\nFirstName=Neg", b"HTTP/1.1 400 Bad Request"),
            (FORM + b"Content-Length: abc\r\n\r\n", b"HTTP/1.1 400 Bad Request"),
            (FORM + b"Content-Length: 5\r\nContent-Length: 6\r\n\r\nFirstName=Dup", b"HTTP/1.1 400 Bad Request"),
            (FORM + b"Content-Length: 65537\r\n\r\n", b"HTTP/1.1 413 Payload Too Large"),
            (FORM + b"Content-Length: 99999999999999999999999999\r\n\r\n", b"HTTP/1.1 413 Payload Too Large"),
            (FORM + b"Transfer-Encoding: chunked\r\n\r\n5\r\nFirst\r\n0\r\n\r\n", b"HTTP/1.1 501 Not Implemented"),
            (b"GET /" + b"a" * 9000 + b" HTTP/1.1\r\n\r\n", b"HTTP/1.1 414 URI Too Long"),
            (b"GET / HTTP/1.1\r\nX: " + b"b" * 9000 + b"\r\n\r\n", b"HTTP/1.1 431 Request Header Fields Too Large"),
            (b"GET / HTTP/1.1\r\n" + b"X: y\r\n" * 101 + b"\r\n", b"HTTP/1.1 431 Request Header Fields Too Large"),
            (b"GET / HTTP/3.0\r\n\r\n", b"HTTP/1.1 505 HTTP Version Not Supported"),
            (b"GET / HTTP/1.1\r\nbroken header\r\n\r\n", b"HTTP/1.1 400 Bad Request"),
            (b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", b"HTTP/1.1 400 Bad Request"),
        ]
        for request, status in cases:
            with self.subTest(request=request[:60]):
                with self.host.connect() as s:
                    s.sendall(request)
                    self.assertEqual(status_of(read_until_close(s)), status)
        self.assertIsNone(self.host.record_bytes())
        self.assertTrue(self.served_meanwhile())

    def test_posts_to_other_addresses_get_not_found_unless_their_framing_is_broken(self):
        # Another address never reads a body: the connection closes after the answer. Only a body
        # whose end cannot be told keeps its framing error.
        other = b"POST /cgi-bin/other.exe HTTP/1.1\r\nHost: x\r\n"
        cases = [
            (other + b"\r\n", b"HTTP/1.1 404 Not Found"),
            (other + b"Content-Length: 0\r\n\r\n", b"HTTP/1.1 404 Not Found"),
            (other + b"Content-Length: 9\r\n\r\nFirstName", b"HTTP/1.1 404 Not Found"),
            (other + b"Content-Length: 65537\r\n\r\n" + b"A" * 1000, b"HTTP/1.1 404 Not Found"),
            (other + b"Content-Length: 99999999999999999999999999\r\n\r\n", b"HTTP/1.1 404 Not Found"),
            (other + b"Content-Length: -5\r\n\r\nFirstName=Neg", b"HTTP/1.1 400 Bad Request"),
            (other + b"Content-Length: abc\r\n\r\n", b"HTTP/1.1 400 Bad Request"),
            (other + b"Content-Length: 5\r\nContent-Length: 6\r\n\r\nFirstName=Dup", b"HTTP/1.1 400 Bad Request"),
            (other + b"Transfer-Encoding: chunked\r\n\r\n5\r\nFirst\r\n0\r\n\r\n", b"HTTP/1.1 501 Not Implemented"),
        ]
        for request, status in cases:
            with self.subTest(request=request[:80]):
                with self.host.connect() as s:
                    s.sendall(request)
                    self.assertEqual(status_of(read_until_close(s)), status)
        self.assertIsNone(self.host.record_bytes())
        self.assertTrue(self.served_meanwhile())

    def test_endless_header_line_is_cut_without_waiting_for_its_end(self):
        with self.host.connect() as s:
            s.sendall(b"GET / HTTP/1.1\r\nX: ")
            try:
                for _ in range(40):
                    s.sendall(b"z" * 1024)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.assertEqual(status_of(read_until_close(s)), b"HTTP/1.1 431 Request Header Fields Too Large")

    def test_body_shorter_than_declared_times_out(self):
        started = time.monotonic()
        with self.host.connect(timeout=10) as s:
            s.sendall(FORM + b"Content-Length: 60000\r\n\r\nFirstName=Short")
            self.assertTrue(self.served_meanwhile())
            out = read_until_close(s)
        self.assertEqual(status_of(out), b"HTTP/1.1 408 Request Timeout")
        self.assertLess(time.monotonic() - started, IDLE_MS / 1000 * 3)
        self.assertIsNone(self.host.record_bytes())

    def test_slow_client_one_byte_a_second_is_cut_off(self):
        request = FORM + b"Content-Length: 20\r\n\r\nFirstName=Slowest"
        started = time.monotonic()
        sent = 0
        answer = None
        with self.host.connect(timeout=10) as s:
            while answer is None:
                s.sendall(request[sent:sent + 1])
                sent += 1
                s.settimeout(1.0)   # one byte a second, unless the server answers first
                try:
                    answer = s.recv(65536)
                except socket.timeout:
                    self.assertLess(time.monotonic() - started, IDLE_MS / 1000 * 4, "still open")
                    self.assertTrue(self.served_meanwhile())
            s.settimeout(5)
            answer += read_until_close(s)
        self.assertEqual(status_of(answer), b"HTTP/1.1 408 Request Timeout")
        self.assertLess(sent, len(request))
        self.assertIsNone(self.host.record_bytes())

    def test_idle_connections_are_closed_and_others_served(self):
        idle = [self.host.connect() for _ in range(20)]
        try:
            self.assertTrue(self.served_meanwhile())
            for s in idle:
                self.assertTrue(closed_by_server(s, timeout=IDLE_MS / 1000 * 3))
        finally:
            for s in idle:
                s.close()

    def test_many_hostile_clients_at_once_leave_the_server_serving(self):
        def flood():
            try:
                with self.host.connect() as s:
                    s.sendall(FORM + b"Content-Length: 65536\r\n\r\n" + b"A" * 1000)
                    read_until_close(s)
            except OSError:
                pass
        threads = [threading.Thread(target=flood) for _ in range(100)]
        for t in threads:
            t.start()
        self.assertTrue(self.served_meanwhile())
        for t in threads:
            t.join(timeout=10)
        self.assertIsNone(self.host.record_bytes())
        self.assertTrue(self.served_meanwhile())

    def test_clients_that_vanish_mid_answer_leave_the_server_serving(self):
        # Reset (RST) or closed (FIN) while a big answer and two pipelined ones are still owed.
        for reset in (True, False):
            for _ in range(10):
                s = self.host.connect(receive_buffer=4096)
                s.sendall(b"GET /big.bin HTTP/1.1\r\n\r\n" * 3)
                s.recv(1000)
                if reset:
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                s.close()
        self.assertTrue(self.served_meanwhile())
        out = self.host.exchange(b"GET /big.bin HTTP/1.0\r\n\r\n", timeout=10)
        self.assertTrue(out.endswith(b"\r\n\r\n" + b"B" * (2 * 1024 * 1024)))


class OutOfDescriptors(unittest.TestCase):
    def test_clients_beyond_the_limit_wait_and_are_all_served_later(self):
        host = Host({"index.htm": b"index"}, descriptor_limit=100)
        clients = []
        try:
            # Kept-alive clients hold their descriptors: the server stops accepting while it
            # still has its reserve, and the others wait in the kernel's queue.
            for _ in range(100):
                s = host.connect(timeout=10)
                s.sendall(b"GET /index.htm HTTP/1.1\r\nHost: x\r\n\r\n")
                clients.append(s)
            self.assertIsNotNone(host.stderr_line(b"cannot accept more connections for now"))
            served = []
            while True:   # until half a second passes with no new answer
                ready = select.select([s for s in clients if s not in served], [], [], 0.5)[0]
                if not ready:
                    break
                served += ready
            self.assertTrue(0 < len(served) < len(clients) - 32, len(served))
            for s in served:
                self.assertEqual(read_answer(s)[1], b"index")
                s.close()
            for s in clients:
                if s not in served:
                    self.assertEqual(read_answer(s)[1], b"index")
            self.assertIsNotNone(host.stderr_line(b"the connections that waited are all accepted"))
            self.assertIsNone(host.stderr_line(b"cannot accept", timeout=0.5))   # said once
        finally:
            for s in clients:
                s.close()
            self.assertEqual(host.stop(), 0)


if __name__ == "__main__":
    unittest.main()

"""The OCSP load generator both responders are driven with: N connections,
each posting the next request of the mix as soon as the last answer came,
over one connection for as long as the server keeps it open (a new one when
it closes it). Each answer must be a successful OCSPResponse.
"""

import asyncio
import time


def der(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + length + content


def ocsp_request(name_hash, key_hash, serial):
    """An OCSPRequest for one certificate, CertID with SHA-1, no nonce."""
    sha1 = der(0x30, der(0x06, bytes.fromhex("2b0e03021a")) + b"\x05\x00")
    raw = serial.to_bytes((serial.bit_length() + 8) // 8, "big")
    cert_id = der(0x30, sha1 + der(0x04, name_hash) + der(0x04, key_hash) + der(0x02, raw))
    return der(0x30, der(0x30, der(0x30, der(0x30, cert_id))))


# OCSPResponse ::= SEQUENCE { responseStatus ENUMERATED successful(0), ... }
def successful(body):
    return len(body) > 6 and body[0] == 0x30 and b"\x0a\x01\x00" in body[1:7]


async def one_connection(port, mix, next_index, total, result):
    reader = writer = None
    while True:
        i = next_index[0]
        if i >= total:
            break
        next_index[0] += 1
        body = mix[i % len(mix)]
        request = (b"POST /ocsp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   b"Content-Type: application/ocsp-request\r\n"
                   b"Content-Length: %d\r\n\r\n" % len(body)) + body
        answered = False
        started = time.perf_counter()
        for _ in range(3):
            try:
                if writer is None:
                    reader, writer = await asyncio.open_connection("127.0.0.1", port)
                    result["connections"] += 1
                writer.write(request)
                head = await reader.readuntil(b"\r\n\r\n")
                lines = head.decode("latin-1").split("\r\n")
                status = int(lines[0].split()[1])
                fields = {}
                for line in lines[1:]:
                    if ":" in line:
                        key, value = line.split(":", 1)
                        fields[key.strip().lower()] = value.strip().lower()
                if "content-length" in fields:
                    answer = await reader.readexactly(int(fields["content-length"]))
                else:
                    answer = await reader.read()
                    fields["connection"] = "close"
                answered = status == 200 and successful(answer)
                if fields.get("connection") == "close" or lines[0].startswith("HTTP/1.0") and \
                        fields.get("connection") != "keep-alive":
                    writer.close()
                    writer = None
                break
            except (ConnectionError, asyncio.IncompleteReadError, OSError):
                if writer is not None:
                    writer.close()
                writer = None
        result["latencies"].append(time.perf_counter() - started)
        if not answered:
            result["errors"] += 1
    if writer is not None:
        writer.close()


async def drive(port, mix, total, connections):
    """Sends `total` requests; requests per second, latencies, errors."""
    result = {"latencies": [], "errors": 0, "connections": 0}
    next_index = [0]
    started = time.perf_counter()
    await asyncio.gather(*(one_connection(port, mix, next_index, total, result)
                           for _ in range(connections)))
    result["rps"] = total / (time.perf_counter() - started)
    return result

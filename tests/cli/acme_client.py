#!/usr/bin/env python3
"""A hand-made ACME client for the server's tests: it sends what real clients
never do and prints, as one JSON object, the status and error type each case
got. Modes:
  hostile DIRECTORY CA_CERT HTTP01_PORT      the table of bad requests
  begin DIRECTORY CA_CERT STATE_FILE         account and order, left pending
  finish DIRECTORY CA_CERT HTTP01_PORT STATE  validate and finalize that order
"""
import base64, http.server, json, ssl, sys, threading, urllib.error, urllib.request

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, utils
from cryptography.x509.oid import NameOID


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class Client:
    def __init__(self, directory, cafile, key=None):
        self.ctx = ssl.create_default_context(cafile=cafile)
        self.dir = json.loads(self.raw("GET", directory)[2])
        self.key = key or ec.generate_private_key(ec.SECP256R1())
        self.kid = None
        self.nonce = None

    def raw(self, method, url, body=None, ctype="application/jose+json"):
        req = urllib.request.Request(url, data=body, method=method)
        if body is not None:
            req.add_header("Content-Type", ctype)
        try:
            with urllib.request.urlopen(req, context=self.ctx, timeout=30) as r:
                status, headers, data = r.status, r.headers, r.read()
        except urllib.error.HTTPError as e:
            status, headers, data = e.code, e.headers, e.read()
        if headers.get("Replay-Nonce"):
            self.nonce = headers["Replay-Nonce"]
        return status, headers, data

    def jwk(self):
        n = self.key.public_key().public_numbers()
        return {"crv": "P-256", "kty": "EC", "x": b64(n.x.to_bytes(32, "big")),
                "y": b64(n.y.to_bytes(32, "big"))}

    def thumbprint(self):
        text = json.dumps(self.jwk(), sort_keys=True, separators=(",", ":")).encode()
        digest = hashes.Hash(hashes.SHA256())
        digest.update(text)
        return b64(digest.finalize())

    def fresh_nonce(self):
        self.raw("HEAD", self.dir["newNonce"])
        return self.nonce

    def jws(self, url, payload, header=None, nonce=None, use_jwk=False, alg="ES256"):
        protected = {"alg": alg, "nonce": nonce or self.fresh_nonce(), "url": url}
        if use_jwk or not self.kid:
            protected["jwk"] = self.jwk()
        else:
            protected["kid"] = self.kid
        protected.update(header or {})
        p64 = b64(json.dumps(protected).encode())
        if isinstance(payload, bytes):
            body64 = b64(payload)
        else:
            body64 = "" if payload is None else b64(json.dumps(payload).encode())
        der = self.key.sign(f"{p64}.{body64}".encode(), ec.ECDSA(hashes.SHA256()))
        r, s = utils.decode_dss_signature(der)
        sig = b64(r.to_bytes(32, "big") + s.to_bytes(32, "big"))
        return json.dumps({"protected": p64, "payload": body64, "signature": sig}).encode()

    def post(self, url, payload, **kw):
        status, headers, data = self.raw("POST", url, self.jws(url, payload, **kw))
        return status, headers, json.loads(data) if data and data[:1] == b"{" else data

    def register(self):
        status, headers, _ = self.post(self.dir["newAccount"],
                                       {"termsOfServiceAgreed": True}, use_jwk=True)
        self.kid = headers["Location"]
        return status


def outcome(status, data):
    kind = data.get("type", "") if isinstance(data, dict) else ""
    return [status, kind.replace("urn:ietf:params:acme:error:", "")]


def serve_http01(port, answers):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            token = self.path.rsplit("/", 1)[-1]
            body = answers.get(token, "").encode()
            self.send_response(200 if body else 404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def csr_for(names):
    key = ec.generate_private_key(ec.SECP256R1())
    builder = x509.CertificateSigningRequestBuilder().subject_name(x509.Name([]))
    builder = builder.add_extension(
        x509.SubjectAlternativeName([x509.DNSName(n) for n in names]), critical=False)
    return b64(builder.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER))


def validate(c, order, port):
    """Answers each authorization's http-01 challenge from 127.0.0.1:port."""
    answers = {}
    server = serve_http01(port, answers)
    try:
        for authz_url in order["authorizations"]:
            _, _, authz = c.post(authz_url, None)
            chall = authz["challenges"][0]
            answers[chall["token"]] = chall["token"] + "." + c.thumbprint()
            c.post(chall["url"], {})
    finally:
        server.shutdown()
        server.server_close()


def hostile(directory, cafile, port):
    results = {}
    c = Client(directory, cafile)
    c.register()
    order_url = c.dir["newOrder"]
    ident = {"identifiers": [{"type": "dns", "value": "hostile.localhost"}]}

    def send(name, body, ctype="application/jose+json", url=order_url):
        status, _, data = c.raw("POST", url, body, ctype)
        try:
            data = json.loads(data)
        except ValueError:
            data = {}
        results[name] = outcome(status, data)

    send("not_json", b"{not json")
    send("alg_none", c.jws(order_url, ident, alg="none"))
    send("alg_hs256", c.jws(order_url, ident, alg="HS256"))
    send("unknown_nonce", c.jws(order_url, ident, nonce="AAAAAAAAAAAAAAAAAAAAAA"))
    reused = c.fresh_nonce()
    c.raw("POST", order_url, c.jws(order_url, ident, nonce=reused))
    send("reused_nonce", c.jws(order_url, ident, nonce=reused))
    send("wrong_url", c.jws(c.dir["newAccount"], ident))
    send("duplicate_key",
         c.jws(order_url, b'{"identifiers": [], "identifiers": [{"type": "dns", "value": "a.localhost"}]}'))
    send("oversized", c.jws(order_url, {"identifiers": [], "pad": "x" * 100000}))
    send("wrong_type", c.jws(order_url, ident), ctype="application/json")
    bad = json.loads(c.jws(order_url, ident))
    bad["signature"] = ("A" if bad["signature"][0] != "A" else "B") + bad["signature"][1:]
    send("bad_signature", json.dumps(bad).encode())
    send("wildcard", c.jws(order_url, {"identifiers": [{"type": "dns", "value": "*.x.localhost"}]}))
    send("jwk_and_kid", c.jws(order_url, ident, header={"jwk": c.jwk()}))

    other = Client(directory, cafile)
    other.register()
    status, headers, order = c.post(order_url, ident)
    order_location = headers["Location"]
    status, _, data = other.post(c.kid, None)
    results["other_account"] = outcome(status, data)
    status, _, data = other.post(order["authorizations"][0], None)
    results["other_order"] = outcome(status, data)
    status, _, data = c.post(order["finalize"], {"csr": csr_for(["hostile.localhost"])})
    results["not_ready"] = outcome(status, data)

    validate(c, order, port)
    status, _, data = c.post(order["finalize"], {"csr": csr_for(["other.localhost"])})
    results["csr_other_names"] = outcome(status, data)
    status, _, data = c.post(order["finalize"], {"csr": csr_for(["hostile.localhost", "x.localhost"])})
    results["csr_more_names"] = outcome(status, data)
    status, _, data = c.post(order["finalize"], {"csr": "not base64!"})
    results["csr_garbage"] = outcome(status, data)
    status, _, data = c.post(order_location, None)
    results["order_after"] = [status, data.get("status", "") if isinstance(data, dict) else ""]
    results["directory_after"] = [c.raw("GET", directory)[0], ""]

    # Two finalize requests for the one ready order at once: one issues, the
    # other is told the order is no longer ready.
    csr = csr_for(["hostile.localhost"])
    bodies = [c.jws(order["finalize"], {"csr": csr}) for _ in range(2)]
    answers = [None, None]

    def finalize(i):
        status, _, data = c.raw("POST", order["finalize"], bodies[i])
        answers[i] = outcome(status, json.loads(data) if data[:1] == b"{" else data)

    threads = [threading.Thread(target=finalize, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    refused = [a for a in answers if a[0] != 200]
    results["double_finalize"] = [len(answers) - len(refused),
                                  refused[0][1] if len(refused) == 1 else ""]
    print(json.dumps(results))


def begin(directory, cafile, state_file):
    c = Client(directory, cafile)
    c.register()
    status, headers, order = c.post(c.dir["newOrder"],
                                    {"identifiers": [{"type": "dns", "value": "restart.localhost"}]})
    key = c.key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                              serialization.NoEncryption()).decode()
    with open(state_file, "w") as f:
        json.dump({"key": key, "kid": c.kid, "order": headers["Location"]}, f)
    print(json.dumps({"order": [status, order["status"]]}))


def finish(directory, cafile, port, state_file):
    with open(state_file) as f:
        state = json.load(f)
    key = serialization.load_pem_private_key(state["key"].encode(), None)
    c = Client(directory, cafile, key)
    c.kid = state["kid"]
    _, _, order = c.post(state["order"], None)
    validate(c, order, port)
    status, _, order = c.post(order["finalize"], {"csr": csr_for(["restart.localhost"])})
    status, headers, pem = c.post(order["certificate"], None)
    print(json.dumps({"finalized": [status, order["status"]],
                      "type": headers.get("Content-Type", ""),
                      "certificates": pem.decode().count("BEGIN CERTIFICATE")}))


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "hostile":
        hostile(args[0], args[1], int(args[2]))
    elif mode == "begin":
        begin(*args)
    else:
        finish(args[0], args[1], int(args[2]), args[3])

# What python3-cryptography reads in certificate files, as JSON: one list
# entry per path given on the command line, in the shape of the record test's
# own JSON of a certificate record (tests/x509/record_oracle.cpp).
import calendar, ipaddress, json, sys
from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, ed448, ed25519, rsa


def signed_hex(n):
    length = ((n if n >= 0 else ~n).bit_length() // 8) + 1
    return n.to_bytes(length, 'big', signed=True).hex()


def magnitude_hex(n):
    return n.to_bytes((n.bit_length() + 7) // 8, 'big').hex()


def name(n):
    attrs = []
    for index, rdn in enumerate(n.rdns):
        for a in rdn:
            attrs.append([index, a.oid.dotted_string, a._type.value,
                          a.value if isinstance(a.value, str) else None])
    # The attributes of one RDN are a SET, and the library does not keep
    # their order: both sides compare them sorted.
    attrs.sort(key=lambda a: (a[0], a[1], a[2], a[3] or ''))
    return {'der': n.public_bytes().hex(), 'attrs': attrs}


def general_name(g):
    if isinstance(g, x509.DNSName):
        return ['dns', g.value]
    if isinstance(g, x509.RFC822Name):
        return ['rfc822', g.value]
    if isinstance(g, x509.UniformResourceIdentifier):
        return ['uri', g.value]
    if isinstance(g, x509.IPAddress):
        v = g.value
        if isinstance(v, (ipaddress.IPv4Network, ipaddress.IPv6Network)):
            return ['ip', (v.network_address.packed + v.netmask.packed).hex()]
        return ['ip', v.packed.hex()]
    if isinstance(g, x509.DirectoryName):
        return ['directory', g.value.public_bytes().hex()]
    if isinstance(g, x509.RegisteredID):
        return ['registered_id', g.value.dotted_string]
    if isinstance(g, x509.OtherName):
        return ['other_name', g.type_id.dotted_string + ':' + g.value.hex()]
    return ['unknown', None]


def names(gs):
    return None if gs is None else [general_name(g) for g in gs]


KEY_USAGE = ['digital_signature', 'content_commitment', 'key_encipherment', 'data_encipherment',
             'key_agreement', 'key_cert_sign', 'crl_sign']


def extension_value(v):
    if isinstance(v, x509.BasicConstraints):
        return {'ca': v.ca, 'path_len': v.path_length}
    if isinstance(v, x509.KeyUsage):
        bits = 0
        for i, field in enumerate(KEY_USAGE):
            if getattr(v, field):
                bits |= 1 << i
        if v.key_agreement:
            bits |= (1 << 7) if v.encipher_only else 0
            bits |= (1 << 8) if v.decipher_only else 0
        return {'bits': bits}
    if isinstance(v, x509.ExtendedKeyUsage):
        return {'purposes': [o.dotted_string for o in v]}
    if isinstance(v, (x509.SubjectAlternativeName, x509.IssuerAlternativeName)):
        return {'names': names(list(v))}
    if isinstance(v, x509.SubjectKeyIdentifier):
        return {'digest': v.digest.hex()}
    if isinstance(v, x509.AuthorityKeyIdentifier):
        serial = v.authority_cert_serial_number
        return {'key_id': None if v.key_identifier is None else v.key_identifier.hex(),
                'issuer': names(v.authority_cert_issuer),
                'serial': None if serial is None else signed_hex(serial)}
    if isinstance(v, x509.NameConstraints):
        return {'permitted': names(v.permitted_subtrees), 'excluded': names(v.excluded_subtrees)}
    if isinstance(v, x509.CertificatePolicies):
        return {'policies': [[p.policy_identifier.dotted_string, bool(p.policy_qualifiers)]
                             for p in v]}
    if isinstance(v, x509.CRLDistributionPoints):
        return {'points': [{'full_name': names(p.full_name), 'relative': p.relative_name is not None,
                            'reasons': p.reasons is not None, 'crl_issuer': names(p.crl_issuer)}
                           for p in v]}
    if isinstance(v, x509.AuthorityInformationAccess):
        return {'access': [[a.access_method.dotted_string] + general_name(a.access_location)
                           for a in v]}
    return None


def key(cert):
    try:
        k = cert.public_key()
    except Exception:
        return {'type': 'unsupported'}
    if isinstance(k, rsa.RSAPublicKey):
        n = k.public_numbers()
        return {'type': 'rsa', 'bits': k.key_size, 'n': magnitude_hex(n.n), 'e': magnitude_hex(n.e)}
    if isinstance(k, ec.EllipticCurvePublicKey):
        point = k.public_bytes(serialization.Encoding.X962,
                               serialization.PublicFormat.UncompressedPoint)
        # Curves the record does not name are compared by their OID.
        other = {'brainpoolP256r1': '1.3.36.3.3.2.8.1.1.7', 'brainpoolP384r1': '1.3.36.3.3.2.8.1.1.11',
                 'brainpoolP512r1': '1.3.36.3.3.2.8.1.1.13'}
        return {'type': 'ec', 'curve': other.get(k.curve.name, k.curve.name), 'point': point.hex()}
    if isinstance(k, ed25519.Ed25519PublicKey):
        return {'type': 'ed25519'}
    if isinstance(k, ed448.Ed448PublicKey):
        return {'type': 'ed448'}
    if isinstance(k, dsa.DSAPublicKey):
        return {'type': 'dsa'}
    return {'type': 'unknown'}


def certificate(path):
    data = open(path, 'rb').read()
    c = x509.load_pem_x509_certificate(data) if b'-----BEGIN' in data else \
        x509.load_der_x509_certificate(data)
    out = {'version': c.version.value + 1, 'serial': signed_hex(c.serial_number),
           'sig_oid': c.signature_algorithm_oid.dotted_string,
           'issuer': name(c.issuer), 'subject': name(c.subject),
           'not_before': calendar.timegm(c.not_valid_before.timetuple()),
           'not_after': calendar.timegm(c.not_valid_after.timetuple()),
           'key': key(c)}
    try:
        out['extensions'] = [{'oid': e.oid.dotted_string, 'critical': e.critical,
                              'value': extension_value(e.value)} for e in c.extensions]
    except Exception as e:
        out['extensions_error'] = str(e)
    return out


def request(path):
    data = open(path, 'rb').read()
    r = x509.load_pem_x509_csr(data) if b'-----BEGIN' in data else x509.load_der_x509_csr(data)
    out = {'subject': name(r.subject), 'sig_oid': r.signature_algorithm_oid.dotted_string,
           'key': key(r), 'signature_valid': r.is_signature_valid}
    out['extensions'] = [{'oid': e.oid.dotted_string, 'critical': e.critical,
                          'value': extension_value(e.value)} for e in r.extensions]
    return out


results = []
kind = sys.argv[1]
for path in sys.argv[2:]:
    try:
        results.append(certificate(path) if kind == 'certificate' else request(path))
    except Exception as e:
        results.append({'error': '%s: %s' % (type(e).__name__, e)})
print(json.dumps(results))

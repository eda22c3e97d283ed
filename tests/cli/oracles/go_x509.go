// Go's crypto/x509 as an oracle: a CRL read by ParseRevocationList and its
// signature checked under the CA, then each certificate verified with the
// CA as the only root.
//
// usage: go run go_x509.go CA_CERT CRL [CERT...]
package main

import (
	"crypto/x509"
	"encoding/asn1"
	"encoding/pem"
	"fmt"
	"os"
)

var reasonCode = asn1.ObjectIdentifier{2, 5, 29, 21}

// The DER of a PEM file's first block, or the file itself when it is DER.
func der(path string) []byte {
	data, err := os.ReadFile(path)
	if err != nil {
		fail(err)
	}
	if block, _ := pem.Decode(data); block != nil {
		return block.Bytes
	}
	return data
}

func fail(err error) {
	fmt.Println("error:", err)
	os.Exit(1)
}

func main() {
	if len(os.Args) < 3 {
		fmt.Println("usage: go_x509 CA_CERT CRL [CERT...]")
		os.Exit(2)
	}
	ca, err := x509.ParseCertificate(der(os.Args[1]))
	if err != nil {
		fail(err)
	}
	list, err := x509.ParseRevocationList(der(os.Args[2]))
	if err != nil {
		fail(err)
	}
	if err := list.CheckSignatureFrom(ca); err != nil {
		fail(err)
	}
	fmt.Printf("crl number %s, next update after this update %t\n", list.Number,
		list.NextUpdate.After(list.ThisUpdate))
	for _, entry := range list.RevokedCertificates {
		reason := asn1.Enumerated(0)
		for _, ext := range entry.Extensions {
			if ext.Id.Equal(reasonCode) {
				if _, err := asn1.Unmarshal(ext.Value, &reason); err != nil {
					fail(err)
				}
			}
		}
		fmt.Printf("revoked %X reason %d\n", entry.SerialNumber, reason)
	}
	roots := x509.NewCertPool()
	roots.AddCert(ca)
	for _, path := range os.Args[3:] {
		cert, err := x509.ParseCertificate(der(path))
		if err != nil {
			fail(err)
		}
		_, err = cert.Verify(x509.VerifyOptions{Roots: roots,
			KeyUsages: []x509.ExtKeyUsage{x509.ExtKeyUsageAny}})
		if err != nil {
			fmt.Printf("refused %s: %v\n", cert.Subject.CommonName, err)
		} else {
			fmt.Printf("verified %s\n", cert.Subject.CommonName)
		}
	}
}

/*
 * Holds the object names of the viewer tab's 23 output controls as one inline QStringList, so
 * tests can walk the controls in a fixed order and find each one by name.
 */
#pragma once
// The viewer tab's output controls by object name, in the order the focus
// meets them.

#include <QStringList>

// Each name must match the control's object name exactly: the two sets differ only by a final "u"
// or "us", and bit_size_parse has neither.
inline const QStringList kViewerFieldNames = {"version_parseu",        "serial_numberu",
                                              "algorithm_parseu",      "not_before_parseu",
                                              "not_after_parseu",      "country_name_parseu",
                                              "state_name_parseu",     "locality_name_parseu",
                                              "org_name_parseu",       "org_unit_name_parseu",
                                              "common_name_parseu",    "country_name_parseus",
                                              "state_name_parseus",    "locality_name_parseus",
                                              "org_name_parseus",      "org_unit_name_parseus",
                                              "common_name_parseus",   "alt_name_parseu",
                                              "encryption_alg_parseu", "bit_size_parse",
                                              "modulus_parseu",        "ec_curveu",
                                              "public_key_parseu"};

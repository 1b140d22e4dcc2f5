// Names that mark a secret: saves write "[redacted]" in place of their values.
#ifndef redevadi_infrastructure_property_secret_hpp
#define redevadi_infrastructure_property_secret_hpp

namespace redevadi::qos {

// TRUE for a name ending in one of the key or password suffixes, any name ending in "password"
// and any name containing "private_key" or "passphrase" (letter case ignored).
bool isSecretPropertyName(const char *name);

}  // namespace redevadi::qos

#endif

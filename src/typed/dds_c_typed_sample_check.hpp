/* The sample check of the typed families: traits may refuse a sample an endpoint is handed before
 * the untyped operation sees it. Traits that define
 *   static bool acceptsSample(DDS_DataWriter *w, const Element *sample, bool keyHolder);
 *   static bool acceptsSample(DDS_DataReader *r, const Element *sample, bool keyHolder);
 * refuse (logging one line) samples the endpoint cannot take, such as dynamic samples of another
 * type; `keyHolder` is true for the holder get_key_value fills. Other traits take every sample. A
 * NULL endpoint or sample goes on to the untyped operation, which refuses it itself. */
#ifndef redevadi_src_typed_dds_c_typed_sample_check_hpp
#define redevadi_src_typed_dds_c_typed_sample_check_hpp

namespace redevadi::typed {

template <typename Traits, typename Endpoint, typename Sample>
bool sampleAccepted(Endpoint *self, const Sample &sample, bool keyHolder = false)
{
    if constexpr (requires { Traits::acceptsSample(self, sample, keyHolder); }) {
        return self == nullptr || sample == nullptr || Traits::acceptsSample(self, sample, keyHolder);
    } else {
        return true;
    }
}

}  // namespace redevadi::typed

#endif

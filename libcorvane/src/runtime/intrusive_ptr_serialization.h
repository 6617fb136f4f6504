#pragma once

// Archive form of boost::intrusive_ptr, which Boost does not provide: the
// pointer is written as a tracked polymorphic pointer, so objects shared within
// one archive stay shared after loading; the loaded object is adopted by the
// intrusive pointer, which takes its own reference to it.

#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/mpl/int.hpp>
#include <boost/mpl/integral_c_tag.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/tracking.hpp>

#include "runtime/archive_input.h"

namespace boost::serialization {

// The pointer is the whole form: no class information or tracking of the wrapper itself.
template <class T>
struct implementation_level<boost::intrusive_ptr<T>> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<object_serializable> type;
    BOOST_STATIC_CONSTANT(int, value = object_serializable);
};

template <class T>
struct tracking_level<boost::intrusive_ptr<T>> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<track_never> type;
    BOOST_STATIC_CONSTANT(int, value = track_never);
};

template <class Archive, class T>
void save(Archive& archive, boost::intrusive_ptr<T> const& pointer, unsigned int)
{
    T* raw = pointer.get();
    archive << boost::serialization::make_nvp("px", raw);
}

template <class Archive, class T>
void load(Archive& archive, boost::intrusive_ptr<T>& pointer, unsigned int)
{
    T* raw = nullptr;
    archive >> boost::serialization::make_nvp("px", raw);
    pointer.reset(raw);
}

template <class Archive, class T>
void serialize(Archive& archive, boost::intrusive_ptr<T>& pointer, unsigned int version)
{
    boost::serialization::split_free(archive, pointer, version);
}

// A list of pointers grows only as the archive delivers them.
template <class Archive, class T>
void load(Archive& archive, std::vector<boost::intrusive_ptr<T>>& pointers, unsigned int)
{
    Corvane::archive_input::load_vector(archive, pointers);
}

} // namespace boost::serialization

// Binds the archive keys of the node classes for the binary archives.
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include "lts/high_level_node.h"
#include "lts/int_node.h"
#include "lts/node.h"
#include "lts/node_pair.h"

BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::Node)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::IntNode)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::HighLevelNode)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::NodePair)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::NodePairWithTag)

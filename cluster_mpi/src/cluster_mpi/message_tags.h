#pragma once

// The messages of the cluster explorer. All travel on the world communicator
// in the nodes' shared native byte order; values inside archives are the
// plug-in's binary archives (serialization.h).
//
// tag  from -> to                               content
//  0   each rank but 0 -> rank 0, after the     its search progress (a BFSProgress)
//      search
//  1   owner of a successor's parent -> owner   a node block (remote_buffer.h)
//      of the successor
//  3   rank 0 -> every other rank, when rank    nothing: the end of the reconstruction requests
//      0's explorer is destroyed
//  4   a rank -> every other rank, once per     nothing: a cancel notice
//      run when its canceller fires; a
//      searching rank -> a requester instead
//      of a tag-10 reply when its search was
//      cancelled
//  5   requester -> owner of a tag or key       one u64: a tag (history) or an 8-byte key
//  6   rank 0 -> every other rank               a list of u64 tags
//  7   requester -> owner of a key              an owned key
//  8   each rank but 0 -> rank 0                u32 length L, then an archive of L bytes
//                                               holding one counterexample reconstructor
//                                               saved through its pointer
//  9   owner -> requester of tag 5              one u64: the parent tag, or the parent key
// 10   every other rank -> rank 0               a map from u64 tag to owned key
// 11   owner -> requester of tag 7              one u64: the key's tag
// 12   a rank <-> its parent and children in    nothing (zero MPI_INT): a barrier arrival or release
//      the barrier tree
//
// Besides these, a check uses collectives: the work distribution's broadcast,
// per ply an exchange of node-block counts and a reduction of the search
// progress, and, after the search, a gather of the statistics to rank 0.

namespace Corvane::Cluster::MPI {

enum MessageTag : int {
    progress_message = 0,
    node_block_message = 1,
    release_message = 3,
    cancel_message = 4,
    parent_request_message = 5,
    tag_list_message = 6,
    tag_request_message = 7,
    counterexample_message = 8,
    parent_reply_message = 9,
    owned_keys_message = 10,
    tag_reply_message = 11,
    barrier_message = 12,
};

} // namespace Corvane::Cluster::MPI

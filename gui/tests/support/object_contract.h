#pragma once

// The meta-object contract of a GUI class, read from its QMetaObject: what windows that connect by
// signature text and read properties by name rely on.

#include <string>
#include <vector>

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>

#include <gtest/gtest.h>

namespace Corvane::GUI::Testing {

struct ObjectContract {
    QMetaObject const& meta_object;
    // By index among the class's own methods: its signals first, then its slots.
    std::vector<std::string> signals;
    std::vector<std::string> public_slots;
    std::vector<std::string> private_slots;
    // "name type" for a read-only property, "name type writable" otherwise.
    std::vector<std::string> properties;
};

// The normalised signatures of the class's own methods of one type and access, in index order.
inline std::vector<std::string> own_methods(QMetaObject const& meta_object, QMetaMethod::MethodType type,
                                            QMetaMethod::Access access)
{
    std::vector<std::string> found;
    for (int i = meta_object.methodOffset(); i < meta_object.methodCount(); ++i) {
        QMetaMethod const method = meta_object.method(i);
        if (method.methodType() == type && (type == QMetaMethod::Signal || method.access() == access))
            found.push_back(method.methodSignature().toStdString());
    }
    return found;
}

// Expects the class's own signals (by index), slots and properties to be exactly the contract's.
inline void expect_object_contract(ObjectContract const& contract)
{
    QMetaObject const& meta_object = contract.meta_object;
    SCOPED_TRACE(meta_object.className());
    EXPECT_EQ(own_methods(meta_object, QMetaMethod::Signal, QMetaMethod::Public), contract.signals);
    // Signals come first, so a signal's index among the class's methods is its signal index.
    for (std::size_t i = 0; i < contract.signals.size(); ++i)
        EXPECT_EQ(meta_object.indexOfSignal(contract.signals[i].c_str()) - meta_object.methodOffset(),
                  static_cast<int>(i))
            << contract.signals[i];
    EXPECT_EQ(own_methods(meta_object, QMetaMethod::Slot, QMetaMethod::Public), contract.public_slots);
    EXPECT_EQ(own_methods(meta_object, QMetaMethod::Slot, QMetaMethod::Private), contract.private_slots);
    EXPECT_EQ(own_methods(meta_object, QMetaMethod::Slot, QMetaMethod::Protected), std::vector<std::string>{});
    std::vector<std::string> properties;
    for (int i = meta_object.propertyOffset(); i < meta_object.propertyCount(); ++i) {
        QMetaProperty const property = meta_object.property(i);
        properties.push_back(std::string(property.name()) + " " + property.typeName() +
                             (property.isWritable() ? " writable" : ""));
    }
    EXPECT_EQ(properties, contract.properties);
}

} // namespace Corvane::GUI::Testing

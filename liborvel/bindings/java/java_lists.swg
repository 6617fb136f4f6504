/* The list containers and the string map of the Java binding.
 *
 * Each list is a class of its own over a std::vector, with eleven natives: three constructors
 * (empty, a count of default elements, a copy), size, empty, clear, getitem, setitem, pushBack,
 * removeRange and the destructor. The Java classes extend java.util.AbstractList over them.
 * SWIG's own std_vector.i is not used: it makes other natives.
 */

%{
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A Java index as the containers see it: sign-extended, so that every negative index is out of
// range.
inline std::size_t orvel_java_index(int index)
{
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index));
}

// The size of a list as Java's List.size() gives it; the native itself returns a long.
typedef std::size_t orvel_list_size;
%}

/* size() of a list: a long from the native, an int for java.util.List. */
typedef size_t orvel_list_size;
%typemap(jni) orvel_list_size "jlong"
%typemap(jtype) orvel_list_size "long"
%typemap(jstype) orvel_list_size "int"
%typemap(out) orvel_list_size %{ $result = (jlong)$1; %}
%typemap(javaout) orvel_list_size { return (int)Math.min($jnicall, Integer.MAX_VALUE); }

/* Every operation of a list or of the map holds the Java object's monitor, so that threads sharing
 * one never meet inside the native container: an element view holds its acceptance list's as well
 * (orvel_java_lists.i). */
%javamethodmodifiers std::vector::empty "public synchronized";
%javamethodmodifiers std::vector::clear "public synchronized";
%javamethodmodifiers std::vector::push_back "public synchronized";
%javamethodmodifiers std::vector::list_size "public synchronized";
%javamethodmodifiers std::vector::getitem "public synchronized";
%javamethodmodifiers std::vector::setitem "public synchronized";
%javamethodmodifiers std::vector::removeRange "public synchronized";
%javamethodmodifiers std::map::empty "public synchronized";
%javamethodmodifiers std::map::clear "public synchronized";
%javamethodmodifiers std::map::size "public synchronized";
%javamethodmodifiers std::map::get "public synchronized";
%javamethodmodifiers std::map::set "public synchronized";
%javamethodmodifiers std::map::del "public synchronized";
%javamethodmodifiers std::map::hasKey "public synchronized";

namespace std {
template <class T> class vector {
public:
    typedef size_t size_type;
    typedef T value_type;
    typedef const value_type& const_reference;
    vector();
    vector(size_type count);
    vector(const vector& other);
    ~vector();
    %rename(size) list_size;
    %rename(pushBack) push_back;
    bool empty() const;
    void clear();
    void push_back(const_reference x);
    %extend {
        orvel_list_size list_size() const { return $self->size(); }
        const_reference getitem(int index) const { return $self->at(orvel_java_index(index)); }
        void setitem(int index, const_reference x) { $self->at(orvel_java_index(index)) = x; }
        void removeRange(int from, int to)
        {
            if (from < 0 || from > to || static_cast<std::size_t>(to) > $self->size())
                throw std::out_of_range("removeRange: from " + std::to_string(from) + " and to " +
                                        std::to_string(to) + " do not satisfy 0 <= from <= to <= size() (which is " +
                                        std::to_string($self->size()) + ")");
            $self->erase($self->begin() + from, $self->begin() + to);
        }
    }
};

template <class K, class V> class map {
public:
    map();
    map(const map& other);
    ~map();
    bool empty() const;
    void clear();
    %extend {
        unsigned int size() const { return static_cast<unsigned int>($self->size()); }
        const V& get(const K& key) const
        {
            auto found = $self->find(key);
            if (found == $self->end())
                throw std::out_of_range("key not found");
            return found->second;
        }
        void set(const K& key, const V& value) { (*$self)[key] = value; }
        void del(const K& key)
        {
            auto found = $self->find(key);
            if (found == $self->end())
                throw std::out_of_range("key not found");
            $self->erase(found);
        }
        bool hasKey(const K& key) const { return $self->find(key) != $self->end(); }
    }
};
}

/* ORVEL_JAVA_LIST(Name, element type, boxed Java element type)
 * A list class extending orvel.NativeList (java.util.List over the natives), and the list that a
 * native returns by reference handed out as a new list that Java owns: the API's own list may go
 * away or change while Java holds it, and Java must not write into it. The class's Java code comes
 * from ORVEL_JAVA_LIST_CODE or is written out where a list needs more. */
%define ORVEL_JAVA_LIST(NAME, CTYPE, JBOX)
%typemap(javabase) std::vector< CTYPE > "NativeList<JBOX>"
ORVEL_JAVA_COPIED_ARGUMENT(std::vector< CTYPE >)
%typemap(out) const std::vector< CTYPE > & %{ *(std::vector< CTYPE > **)&$result = new std::vector< CTYPE >(*$1); %}
%typemap(javaout) const std::vector< CTYPE > & {
    return new NAME($jnicall, true);
  }
%template(NAME) std::vector< CTYPE >;
%enddef

/* ORVEL_JAVA_COPIED_ARGUMENT(container type)
 * A list or map given to a native (an operation of the API, a constructor, an element of an
 * acceptance list), by reference or by value, is copied while its monitor is held, and the native
 * reads the copy: another thread may change the list meanwhile, which would free what the native
 * reads. The class's swigCopy makes the copy with the copy constructor's native (null for null). */
%define ORVEL_JAVA_COPIED_ARGUMENT(TYPE...)
%typemap(javain, pre="    $javaclassname copy$javainput = $javaclassname.swigCopy($javainput);",
         post="      if (copy$javainput != null)\n        copy$javainput.delete();",
         pgcppname="copy$javainput") const TYPE & "$javaclassname.getCPtr(copy$javainput)"
%typemap(javain, pre="    $&javaclassname copy$javainput = $&javaclassname.swigCopy($javainput);",
         post="      if (copy$javainput != null)\n        copy$javainput.delete();",
         pgcppname="copy$javainput") TYPE "$&javaclassname.getCPtr(copy$javainput)"
%enddef

/* The bridge from orvel.NativeList to the natives of a list. */
%define ORVEL_JAVA_LIST_CODE(CTYPE, JBOX)
%typemap(javacode) std::vector< CTYPE > %{
  static $javaclassname swigCopy($javaclassname list) {
    if (list == null)
      return null;
    synchronized (list) {
      return new $javaclassname($imclassname.new_$javaclassname__SWIG_2(getCPtr(list), list), true);
    }
  }

  @Override
  protected JBOX element(int index) {
    return getitem(index);
  }

  @Override
  protected void replace(int index, JBOX element) {
    setitem(index, element);
  }

  @Override
  protected void append(JBOX element) {
    pushBack(element);
  }
%}
%enddef

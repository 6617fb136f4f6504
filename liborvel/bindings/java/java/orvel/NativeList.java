package orvel;

import java.util.AbstractList;
import java.util.RandomAccess;

/**
 * A list of the binding over a native container: the java.util.List operations over the element
 * access of the container's class.
 */
public abstract class NativeList<E> extends AbstractList<E> implements RandomAccess {
  /** The element at the index (as getitem). */
  protected abstract E element(int index);

  /** Replaces the element at the index (as setitem). */
  protected abstract void replace(int index, E element);

  /** Appends the element (as pushBack). */
  protected abstract void append(E element);

  @Override
  public E get(int index) {
    return element(index);
  }

  @Override
  public E set(int index, E element) {
    E old = element(index);
    replace(index, element);
    return old;
  }

  @Override
  public void add(int index, E element) {
    int size = size();
    if (index < 0 || index > size)
      throw new IndexOutOfBoundsException("Index: " + index + ", Size: " + size);
    append(element);
    for (int i = size; i > index; --i)
      replace(i, element(i - 1));
    if (index < size)
      replace(index, element);
  }

  @Override
  public E remove(int index) {
    E old = element(index);
    removeRange(index, index + 1);
    return old;
  }
}

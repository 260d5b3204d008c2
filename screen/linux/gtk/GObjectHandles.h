// Ownership of GLib objects and signal handlers in C++ scopes: a reference that is dropped with its owner,
// and a signal connection that is cut when its owner goes, so no handler ever runs for an object that is
// gone.
#pragma once

#include <glib-object.h>

#include <utility>

namespace tarvello {

// Owns one reference to a GObject (taking a floating reference over).
template <class T>
class GObjectRef {
  public:
    GObjectRef() = default;
    // Takes over a reference the caller owns (or sinks a floating one).
    static GObjectRef adopt(T* object) {
        if (object && g_object_is_floating(object))
            g_object_ref_sink(object);
        GObjectRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static GObjectRef share(T* object) {
        GObjectRef ref;
        ref.object_ = object ? static_cast<T*>(g_object_ref(object)) : nullptr;
        return ref;
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~GObjectRef() { reset(); }

    void reset() {
        if (auto* object = std::exchange(object_, nullptr))
            g_object_unref(object);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

// Points at a GObject without owning it; becomes null when the object is finalised.
template <class T>
class WeakPointer {
  public:
    WeakPointer() = default;
    explicit WeakPointer(T* object) { reset(object); }
    WeakPointer(const WeakPointer&) = delete;
    WeakPointer& operator=(const WeakPointer&) = delete;
    ~WeakPointer() { reset(nullptr); }

    void reset(T* object) {
        if (object_)
            g_object_remove_weak_pointer(G_OBJECT(object_), reinterpret_cast<gpointer*>(&object_));
        object_ = object;
        if (object_)
            g_object_add_weak_pointer(G_OBJECT(object_), reinterpret_cast<gpointer*>(&object_));
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

// One signal handler, disconnected when this goes. Holds its instance weakly: an instance that is
// finalised first takes its handlers with it.
class SignalConnection {
  public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
        if (instance_)
            g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept { take(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            take(other);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (instance_) {
            g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
            if (id_ != 0)
                g_signal_handler_disconnect(instance_, id_);
        }
        instance_ = nullptr;
        id_ = 0;
    }

  private:
    void take(SignalConnection& other) {
        instance_ = other.instance_;
        id_ = std::exchange(other.id_, 0);
        if (instance_) {
            g_object_remove_weak_pointer(G_OBJECT(instance_), &other.instance_);
            g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
        }
        other.instance_ = nullptr;
    }

    gpointer instance_ = nullptr;
    gulong id_ = 0;
};

// Connects `handler` (a plain function taking the signal's arguments, then `data`) to `signal`.
template <class Handler>
SignalConnection connectSignal(gpointer instance, const char* signal, Handler handler, gpointer data) {
    return SignalConnection(instance, g_signal_connect(instance, signal, G_CALLBACK(handler), data));
}

}  // namespace tarvello

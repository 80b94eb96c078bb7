// A thread of its own that runs what it is given, one piece of work at a time: Run hands the work
// over and waits until it has run there, answering its result (an exception it threw is thrown
// again on the caller's thread). Lets a test walk two threads through a sequence of steps without
// sleeping. The thread ends with the object.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace devicemodel_test {

class WorkerThread {
 public:
  WorkerThread() : m_Thread([this] { Loop(); }) {}
  ~WorkerThread() {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Stop = true;
    }
    m_Changed.notify_all();
    m_Thread.join();
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  template <class Work>
  auto Run(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
      RunHere([&] { work(); });
    } else {
      Result result{};
      RunHere([&] { result = work(); });
      return result;
    }
  }

 private:
  void RunHere(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Work = std::move(work);
    m_Failure = nullptr;
    m_Done = false;
    m_Changed.notify_all();
    m_Changed.wait(lock, [this] { return m_Done; });
    if (m_Failure) std::rethrow_exception(m_Failure);
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
      m_Changed.wait(lock, [this] { return m_Stop || m_Work; });
      if (!m_Work) return;
      std::function<void()> work = std::move(m_Work);
      m_Work = nullptr;
      lock.unlock();
      std::exception_ptr failure;
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      m_Failure = failure;
      m_Done = true;
      m_Changed.notify_all();
    }
  }

  std::mutex m_Lock;
  std::condition_variable m_Changed;
  std::function<void()> m_Work;
  std::exception_ptr m_Failure;
  bool m_Done = false;
  bool m_Stop = false;
  std::thread m_Thread;
};

}  // namespace devicemodel_test

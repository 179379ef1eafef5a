// The GTK 3 + WebKitGTK 4.1 implementation of the shell.
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "corvilex/log.hpp"
#include "shell/command_worker.hpp"
#include "shell/embedded_files.hpp"
#include "shell/facilities.hpp"
#include "shell/file_scope.hpp"
#include "shell/reply_pieces.hpp"
#include "shell/shell.hpp"
#include "shell/whole_file.hpp"

namespace corvilex::host {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr char kTarget[] = "corvilex_lib::shell";
// The page's names for the two bridges (window.webkit.messageHandlers.<name>).
constexpr char kCommandBridge[] = "corvilex";
constexpr char kFacilityBridge[] = "corvilexShell";
// Refusals of a command message that the page may show.
constexpr char kUnreadableMessage[] = "명령을 읽을 수 없습니다 (명령 이름이 없는 메시지)";
constexpr char kArgsNotText[] = "명령 인자를 읽을 수 없습니다 (인자는 JSON 텍스트로 보내야 합니다)";

// Routes GLib, GTK and WebKit messages into the program's log.
GLogWriterOutput log_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  std::string domain = "glib";
  std::string message;
  for (gsize i = 0; i < n_fields; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].value != nullptr) {
      domain = static_cast<const char*>(fields[i].value);
    } else if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].value != nullptr) {
      message = fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                     : std::string(static_cast<const char*>(fields[i].value),
                                                   static_cast<std::size_t>(fields[i].length));
    }
  }
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) {
    log::error(domain, message);
  } else if (level & G_LOG_LEVEL_WARNING) {
    log::warn(domain, message);
  } else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) {
    log::info(domain, message);
  }
  // Debug messages are left out, as GLib itself does by default.
  return G_LOG_WRITER_HANDLED;
}

// True when the machine has a GPU render node. Without one, OpenGL is Mesa's
// software rasterizer, and WebKit's GPU painting threads sharing it with the
// compositor crash the web process now and then; such machines paint the page
// on the processor (as fast there) and keep OpenGL for compositing only.
bool has_gpu_render_node() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

std::string take_string(gchar* s) {
  std::string out = s != nullptr ? s : "";
  g_free(s);
  return out;
}

// Answers a message of the page with a JSON value built from `text` (null
// when the text does not parse).
void reply_json(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  JSCValue* value = jsc_value_new_from_json(context, text.c_str());
  if (value == nullptr) value = jsc_value_new_null(context);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// A facility call of the page waiting for its answer, which may come later
// (a dialog answers when the user closes it). Answers once; holds the reply
// until then. A long answer (a whole file read) crosses in pieces, as long
// command answers do.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, ReplyPieces& pieces)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))), pieces_(pieces) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  void answer(const FacilityReply& answer) {
    if (answered_) return;
    answered_ = true;
    std::string text = (answer.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":") + answer.json + "}";
    if (!pieces_.needs_pieces(text)) {
      reply_json(reply_, context_, text);
      return;
    }
    // The header text; the page asks for the pieces one by one and the window paints between them.
    JSCValue* value = jsc_value_new_string(context_, pieces_.keep(std::move(text)).c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  ReplyPieces& pieces_;
  bool answered_ = false;
};

Respond respond_to(WebKitScriptMessageReply* reply, JSCContext* context, ReplyPieces& pieces) {
  auto pending = std::make_shared<PendingReply>(reply, context, pieces);
  return [pending](FacilityReply answer) { pending->answer(answer); };
}

// A command call of the page: read on the window's thread, run on the
// command thread, answered back on the window's thread.
struct CommandCall {
  class GtkShell* shell;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string command;
  std::string args;
  // The envelope's JSON text, written on the command thread.
  std::string answer;
};

// An open or save dialog waiting for the user.
struct FileDialogCall {
  class GtkShell* shell;
  Respond respond;
  bool directory;
  bool multiple;
};

class GtkShell final : public Shell {
 public:
  GtkShell(AppContext context, ShellOptions options)
      : ctx_(std::move(context)),
        opts_(std::move(options)),
        scope_(user_folders(), opts_.data_dir) {
    register_whole_file_facilities(facilities_, scope_, opts_.data_dir);
    register_window_facilities();
  }

  ~GtkShell() override {
    if (worker_) worker_->finish();
  }

  void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }
  void set_setup_step(SetupStep step) override { setup_ = std::move(step); }

  void bring_forward() override {
    if (window_ == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  }

  int run() override {
    create_web_context();
    create_window();
    webkit_web_view_load_uri(view_, (ctx_.origin + "/").c_str());
    worker_ = std::make_unique<CommandWorker>();
    // The set-up step (key, database, checks) is the command thread's first
    // job: the page loads meanwhile, and its first commands wait behind it.
    if (setup_) worker_->post([this] { run_setup_step(); });
    gtk_main();
    finish_commands();
    return setup_failed_ ? 1 : 0;
  }

 private:
  // On the command thread. A failure ends the program (on the window's thread).
  void run_setup_step() {
    const auto begun = std::chrono::steady_clock::now();
    auto error = setup_();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    log::info(kTarget, "시작 준비(키, 데이터베이스, 점검) " + std::to_string(ms.count()) + " ms");
    if (!error) return;
    std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", error->c_str());
    log::error(kTarget, "Failed to setup app: error encountered during setup hook: " + *error);
    setup_failed_ = true;
    g_idle_add(
        [](gpointer self) -> gboolean {
          static_cast<GtkShell*>(self)->destroy_window();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Downloads, Documents and Desktop. A folder XDG leaves unset comes back as
  // the home folder itself, which must not be opened up wholesale.
  static std::vector<fs::path> user_folders() {
    std::vector<fs::path> out;
    const fs::path home = g_get_home_dir();
    for (const auto dir : {G_USER_DIRECTORY_DOWNLOAD, G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DESKTOP}) {
      const char* p = g_get_user_special_dir(dir);
      if (p == nullptr) continue;
      const fs::path path = p;
      if (canonical_form(path) == canonical_form(home)) continue;
      out.push_back(path);
    }
    return out;
  }

  bool is_own_uri(std::string_view uri) const {
    return uri == ctx_.origin || uri.starts_with(ctx_.origin + "/");
  }

  // ---- web context, scheme, view, window ----

  void create_web_context() {
    WebKitWebsiteDataManager* data = nullptr;
    if (opts_.data_dir.empty()) {
      data = webkit_website_data_manager_new_ephemeral();
    } else {
      const fs::path base = opts_.data_dir / "webview";
      data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                             (base / "cache").c_str(), nullptr);
    }
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(web_context_, ctx_.scheme.c_str(), &GtkShell::on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, ctx_.scheme.c_str());
    if (opts_.automation) {
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
    }
  }

  void create_window() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kCommandBridge, nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kFacilityBridge, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kCommandBridge).c_str(),
                     G_CALLBACK(&GtkShell::on_command_message), this);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kFacilityBridge).c_str(),
                     G_CALLBACK(&GtkShell::on_facility_message), this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         content, "is-controlled-by-automation", opts_.automation ? TRUE : FALSE,
                                         nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_html5_local_storage(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkShell::on_create), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkShell::on_permission_request), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkShell::on_web_process_terminated), this);
    // The page's window.close() (or the automation closing its browsing context) ends the program like destroy.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       static_cast<GtkShell*>(self)->destroy_window();
                     }),
                     this);

    const WindowConfig& w = ctx_.window;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, w.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (w.centered) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window_), w.decorations);
    set_icon();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkShell::on_delete_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShell::on_destroy), this);
    if (w.maximized) gtk_window_maximize(GTK_WINDOW(window_));
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  // A 16 x 16 window icon drawn from pixels: a rounded blue tile with a white bar.
  void set_icon() {
    constexpr int kSize = 16;
    GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize);
    const int stride = gdk_pixbuf_get_rowstride(icon);
    guchar* px = gdk_pixbuf_get_pixels(icon);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        guchar* p = px + y * stride + x * 4;
        const bool corner = (x == 0 || x == kSize - 1) && (y == 0 || y == kSize - 1);
        const bool bar = y >= 7 && y <= 8 && x >= 4 && x <= 11;
        p[0] = bar ? 255 : 0x25;
        p[1] = bar ? 255 : 0x63;
        p[2] = bar ? 255 : 0xeb;
        p[3] = corner ? 0 : 255;
      }
    }
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const EmbeddedFile* file = self->is_own_uri(uri) && path != nullptr ? find_embedded(path) : nullptr;
    std::optional<std::string> body;
    if (file != nullptr) body = decompress(*file);
    const bool found = body.has_value();
    if (!found) body = std::string("not found");
    auto* owned = new std::string(std::move(*body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, found ? 200 : 404, found ? "OK" : "Not Found");
    const std::string content_type = found ? std::string(media_type_for(file->path)) : "text/plain; charset=utf-8";
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", self->ctx_.content_security_policy.c_str());
    // With nosniff WebKit checks the type in these headers, not the one set
    // above; without it here style sheets are refused.
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Only the application's own pages may be shown; nothing opens a window.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri != nullptr && self->is_own_uri(uri)) {
          webkit_policy_decision_use(decision);
        } else {
          log::warn(kTarget, std::string("다른 출처로의 이동 거부: ") + (uri ? uri : ""));
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
      default:
        return FALSE;
    }
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    // A new page will not ask for the pieces of the old one's answers.
    if (event == WEBKIT_LOAD_STARTED) self->pieces_.clear();
    if (event != WEBKIT_LOAD_FINISHED || self->first_load_logged_) return;
    self->first_load_logged_ = true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          self->opts_.started)
                        .count();
    log::info(kTarget, "화면 불러오기 완료: 시작 후 " + std::to_string(ms) + " ms");
  }

  static gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer) {
    log::error(kTarget, reason == WEBKIT_WEB_PROCESS_CRASHED ? "웹 프로세스 비정상 종료, 다시 불러옵니다"
                                                              : "웹 프로세스 메모리 초과, 다시 불러옵니다");
    webkit_web_view_reload(view);
    return TRUE;
  }

  // ---- close request and destroy ----

  // The close request is first offered to the page: a listener registered
  // through ui/shell/window.ts may prevent it.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    if (self->closing_) return FALSE;
    if (self->close_pending_) return TRUE;
    self->close_pending_ = true;
    webkit_web_view_call_async_javascript_function(
        self->view_,
        "const f = window.__corvilexCloseRequested; return typeof f === 'function' ? (await f()) === true : false;",
        -1, nullptr, nullptr, nullptr, nullptr, &GtkShell::on_close_answer, self);
    return TRUE;
  }

  static void on_close_answer(GObject* view, GAsyncResult* result, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    bool prevented = false;
    if (value != nullptr) {
      prevented = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
      g_object_unref(value);
    }
    if (error != nullptr) g_error_free(error);
    self->close_pending_ = false;
    if (!prevented) self->destroy_window();
  }

  void destroy_window() {
    if (window_ == nullptr) return;
    closing_ = true;
    gtk_widget_destroy(window_);
  }

  static void on_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    self->window_ = nullptr;
    self->view_ = nullptr;
    gtk_main_quit();
  }

  // ---- automation (WebKitWebDriver), only with the explicit test option ----

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->ctx_.product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create_web_view), self);
  }

  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self_ptr) {
    return static_cast<GtkShell*>(self_ptr)->view_;
  }

  // ---- the bridges ----

  // Messages count only from the window's own page.
  bool from_own_page() const {
    const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    return uri != nullptr && is_own_uri(uri);
  }

  // The command bridge answers with the envelope's JSON text, which the page
  // parses itself: a text crosses into the page at once and keeps the host's
  // key order, where an object graph is rebuilt key by key (hundreds of
  // milliseconds for a 1,000-student roster) in an order of the engine's choosing.
  static std::string envelope_text(const CommandReply& answer) {
    std::string text;
    text.reserve(answer.json.size() + 24);
    text += answer.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
    text += answer.json;
    text += '}';
    return text;
  }

  // The text becomes a JavaScript string here, on the window's thread (the
  // reply's context belongs to it): about 100 ms for 2 MB on a busy machine,
  // which is why long answers cross in pieces.
  static void reply_text(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    // JSON text never holds a raw NUL (it is escaped), so the C string is all of it.
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

  static void reply_command_text(WebKitScriptMessageReply* reply, JSCContext* context, const CommandReply& answer) {
    reply_text(reply, context, envelope_text(answer));
  }

  static std::string json_text(std::string_view s) {
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
  }

  // {command, args}: a named host command; `args` is the arguments' JSON
  // text. Answered with the JSON text of {ok, value} or {ok, error}.
  //
  // The message is read here, on the window's thread; the command itself
  // runs on the command thread (one at a time, in the order of the calls),
  // and its answer comes back to this thread through the main context, so
  // the window keeps painting while a backup or a large list runs.
  static gboolean on_command_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                     gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    JSCContext* context = jsc_value_get_context(message);
    if (!self->from_own_page()) {
      reply_command_text(reply, context, CommandReply{false, json_text("command bridge refused for this page")});
      return TRUE;
    }
    if (!jsc_value_is_object(message) || jsc_value_is_array(message)) {
      reply_command_text(reply, context, CommandReply{false, json_text(kUnreadableMessage)});
      return TRUE;
    }
    if (self->answer_piece(message, reply, context)) return TRUE;
    JSCValue* command_value = jsc_value_object_get_property(message, "command");
    const bool named = jsc_value_is_string(command_value);
    const std::string command = named ? take_string(jsc_value_to_string(command_value)) : "";
    g_object_unref(command_value);
    if (!named) {
      reply_command_text(reply, context, CommandReply{false, json_text(kUnreadableMessage)});
      return TRUE;
    }
    JSCValue* args_value = jsc_value_object_get_property(message, "args");
    std::string args = "{}";
    bool readable = true;
    if (jsc_value_is_string(args_value)) {
      args = take_string(jsc_value_to_string(args_value));
    } else if (!jsc_value_is_null(args_value) && !jsc_value_is_undefined(args_value)) {
      // Arguments as an object (not as text) are refused unread: converting
      // one would walk all of it here, on the window's thread, before any
      // limit applies. The page's own client always sends text.
      readable = false;
    }
    g_object_unref(args_value);
    if (!readable) {
      log::warn(kTarget, "invalid args for command " + command + ": not sent as JSON text");
      reply_command_text(reply, context, CommandReply{false, json_text(kArgsNotText)});
      return TRUE;
    }
    if (!self->worker_) {
      reply_command_text(reply, context, CommandReply{false, json_text("Command " + command + " not found")});
      return TRUE;
    }
    auto* call = new CommandCall{self, webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context)),
                                 command, std::move(args), {}};
    self->pending_commands_ += 1;
    const bool queued = self->worker_->post([call] {
      GtkShell* shell = call->shell;
      // The dispatcher's answers are JSON it wrote itself; a second reading
      // here would cost as much as the page's own.
      CommandReply answer = shell->handler_ ? shell->handler_(call->command, call->args)
                                            : CommandReply{false, json_text("Command " + call->command + " not found")};
      call->args = std::string();
      call->answer = envelope_text(answer);
      // Idle sources of one priority run in the order they were added: the
      // answers reach the page in the order of the calls.
      g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::on_command_answer, call, nullptr);
    });
    if (!queued) on_command_answer(call);  // shutting down: released unanswered
    return TRUE;
  }

  // On the window's thread: hands a command's answer to the page (while the
  // window still shows it) and releases the call.
  static gboolean on_command_answer(gpointer call_ptr) {
    std::unique_ptr<CommandCall> call(static_cast<CommandCall*>(call_ptr));
    GtkShell* shell = call->shell;
    shell->pending_commands_ -= 1;
    if (shell->view_ != nullptr && !call->answer.empty()) {
      // A long answer waits here and crosses in pieces that the page asks for.
      if (shell->pieces_.needs_pieces(call->answer)) call->answer = shell->pieces_.keep(std::move(call->answer));
      reply_text(call->reply, call->context, call->answer);
    }
    webkit_script_message_reply_unref(call->reply);
    g_object_unref(call->context);
    return G_SOURCE_REMOVE;
  }

  // {piece: id}: the next piece of a long answer (see shell/reply_pieces.hpp),
  // or null when there is none. False when the message is not a piece request.
  bool answer_piece(JSCValue* message, WebKitScriptMessageReply* reply, JSCContext* context) {
    JSCValue* id_value = jsc_value_object_get_property(message, "piece");
    const bool asked = jsc_value_is_number(id_value);
    const double id = asked ? jsc_value_to_double(id_value) : 0;
    g_object_unref(id_value);
    if (!asked) return false;
    std::optional<std::string> piece;
    if (id >= 1 && id < 9.0e15) piece = pieces_.next(static_cast<std::uint64_t>(id));
    if (piece) {
      reply_text(reply, context, *piece);
    } else {
      JSCValue* none = jsc_value_new_null(context);
      webkit_script_message_reply_return_value(reply, none);
      g_object_unref(none);
    }
    return true;
  }

  // After the window closed: the commands already sent run to their end
  // (a backup finishes its archive), their answers are dropped, and the
  // command thread ends. The main context keeps turning meanwhile, for the
  // answers and for anything a command hands to this thread.
  void finish_commands() {
    if (!worker_) return;
    if (pending_commands_ > 0) log::info(kTarget, "창이 닫혔습니다: 진행 중인 명령이 끝나기를 기다립니다");
    while (pending_commands_ > 0) g_main_context_iteration(nullptr, TRUE);
    worker_->finish();
  }

  // {facility, args}: a facility of the table (see shell/facilities.hpp).
  static gboolean on_facility_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                      gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    JSCContext* context = jsc_value_get_context(message);
    Respond respond = respond_to(reply, context, self->pieces_);
    if (!self->from_own_page() || !jsc_value_is_object(message)) {
      respond(facility_refusal("shell bridge refused for this page"));
      return TRUE;
    }
    if (self->answer_piece(message, reply, context)) return TRUE;
    JSCValue* name_value = jsc_value_object_get_property(message, "facility");
    const std::string facility = jsc_value_is_string(name_value) ? take_string(jsc_value_to_string(name_value)) : "";
    g_object_unref(name_value);
    JSCValue* args_value = jsc_value_object_get_property(message, "args");
    json args = json::object();
    if (jsc_value_is_object(args_value)) {
      args = json::parse(take_string(jsc_value_to_json(args_value, 0)), nullptr, false);
      if (!args.is_object()) args = json::object();
    }
    g_object_unref(args_value);
    self->facilities_.invoke(facility, args, std::move(respond));
    return TRUE;
  }

  // ---- the window's facilities: dialogs, closing, and the automation's answers ----

  void register_window_facilities() {
    facilities_.add("dialog_message", [this](const json& args, Respond respond) { message_dialog(args, std::move(respond)); });
    facilities_.add("dialog_open", [this](const json& args, Respond respond) { file_dialog(false, args, std::move(respond)); });
    facilities_.add("dialog_save", [this](const json& args, Respond respond) { file_dialog(true, args, std::move(respond)); });
    facilities_.add("window_destroy", [this](const json&, Respond respond) {
      respond(facility_value("null"));
      g_idle_add([](gpointer p) -> gboolean {
        static_cast<GtkShell*>(p)->destroy_window();
        return G_SOURCE_REMOVE;
      }, this);
    });
    // The native dialogs' answers, queued by the end-to-end tests; unknown to the program otherwise.
    if (opts_.automation) {
      facilities_.add("automation_dialog_answers", [this](const json& args, Respond respond) {
        dialog_answers_.clear();
        if (auto it = args.find("answers"); it != args.end() && it->is_array()) {
          for (const auto& a : *it) dialog_answers_.push_back(a);
        }
        respond(facility_value("null"));
      });
    }
  }

  std::optional<json> next_dialog_answer() {
    if (!opts_.automation || dialog_answers_.empty()) return std::nullopt;
    json a = dialog_answers_.front();
    dialog_answers_.pop_front();
    return a;
  }

  void message_dialog(const json& args, Respond respond) {
    if (auto answer = next_dialog_answer()) {
      respond(facility_value(answer->is_boolean() ? answer->dump() : "false"));
      return;
    }
    const std::string kind = string_arg(args, "kind");
    const std::string buttons = string_arg(args, "buttons");
    const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                                : kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               string_arg(args, "message").c_str());
    // Korean labels whatever the desktop's language (GTK's stock buttons follow the locale).
    if (buttons == "yesNo") {
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "아니요", GTK_RESPONSE_NO, "예", GTK_RESPONSE_YES, nullptr);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    } else if (buttons == "okCancel") {
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "취소", GTK_RESPONSE_CANCEL, "확인", GTK_RESPONSE_OK, nullptr);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    } else {
      gtk_dialog_add_button(GTK_DIALOG(dialog), "확인", GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    const std::string title = string_arg(args, "title");
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? ctx_.product_name.c_str() : title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                       auto* respond = static_cast<Respond*>(p);
                       const bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
                       (*respond)(facility_value(yes ? "true" : "false"));
                       delete respond;
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     new Respond(std::move(respond)));
    gtk_widget_show(dialog);
  }

  // The answer of an open or save dialog; every picked path joins the scope.
  json record_picks(const json& answer, bool directory) {
    auto allow = [&](const std::string& p) {
      if (directory) {
        scope_.allow_folder(p);
      } else {
        scope_.allow_file(p);
      }
    };
    if (answer.is_string()) allow(answer.get<std::string>());
    if (answer.is_array()) {
      for (const auto& p : answer) {
        if (p.is_string()) allow(p.get<std::string>());
      }
    }
    return answer;
  }

  static void add_filters(GtkFileChooser* chooser, const json& args) {
    auto it = args.find("filters");
    if (it == args.end() || !it->is_array()) return;
    for (const auto& f : *it) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, string_arg(f, "name").c_str());
      if (auto ex = f.find("extensions"); ex != f.end() && ex->is_array()) {
        for (const auto& e : *ex) {
          if (!e.is_string()) continue;
          std::string pattern = "*.";
          for (const unsigned char c : e.get<std::string>()) {
            // Match the extension in any letter case: "*.[xX][lL][sS][xX]".
            if (std::isalpha(c)) {
              pattern += '[';
              pattern += static_cast<char>(std::tolower(c));
              pattern += static_cast<char>(std::toupper(c));
              pattern += ']';
            } else {
              pattern += static_cast<char>(c);
            }
          }
          gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }

  void file_dialog(bool save, const json& args, Respond respond) {
    const bool directory = !save && args.value("directory", false);
    const bool multiple = !save && args.value("multiple", false);
    if (auto answer = next_dialog_answer()) {
      respond(facility_value(record_picks(*answer, directory).dump()));
      return;
    }
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = string_arg(args, "title");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.empty() ? (save ? "저장" : "열기") : title.c_str(), GTK_WINDOW(window_), action,
        save ? "저장" : (directory ? "선택" : "열기"), "취소");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filters(chooser, args);
    const std::string default_path = string_arg(args, "defaultPath");
    if (!default_path.empty()) {
      const fs::path p = default_path;
      if (p.is_absolute() && p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      if (save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    auto* call = new FileDialogCall{this, std::move(respond), directory, multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
                       auto* call = static_cast<FileDialogCall*>(p);
                       json answer = nullptr;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                         json list = json::array();
                         for (GSList* n = names; n != nullptr; n = n->next) {
                           list.push_back(static_cast<const char*>(n->data));
                         }
                         g_slist_free_full(names, g_free);
                         if (call->multiple) {
                           answer = list;
                         } else if (!list.empty()) {
                           answer = list.front();
                         }
                       }
                       answer = call->shell->record_picks(answer, call->directory);
                       call->respond(facility_value(answer.dump(-1, ' ', false, json::error_handler_t::replace)));
                       delete call;
                       g_object_unref(d);
                     }),
                     call);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  AppContext ctx_;
  ShellOptions opts_;
  FileScope scope_;
  FacilityTable facilities_;
  CommandHandler handler_;
  SetupStep setup_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::deque<json> dialog_answers_;
  std::unique_ptr<CommandWorker> worker_;
  // Long answers the page is fetching piece by piece (window's thread only).
  ReplyPieces pieces_;
  // Commands sent and not yet answered (window's thread only).
  int pending_commands_ = 0;
  bool close_pending_ = false;
  bool closing_ = false;
  bool first_load_logged_ = false;
  // Set by the command thread; read after it has ended.
  std::atomic<bool> setup_failed_ = false;
};

}  // namespace

Result<std::unique_ptr<Shell>> create_shell(AppContext context, ShellOptions options) {
  g_set_prgname(context.identifier.c_str());
  g_set_application_name(context.product_name.c_str());
  g_log_set_writer_func(&log_writer, nullptr, nullptr);
  // Read by the web process, which starts later and inherits the environment.
  if (!has_gpu_render_node()) ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  if (!gtk_init_check(nullptr, nullptr)) return fail(ErrorKind::Internal, "cannot open the display (DISPLAY unset?)");
  return std::unique_ptr<Shell>(new GtkShell(std::move(context), std::move(options)));
}

}  // namespace corvilex::host

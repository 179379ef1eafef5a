#include "shell/app_context.hpp"

#include "corvilex/build_settings.hpp"

namespace corvilex::host {

std::string build_content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string script_src = "'self'";
  for (const auto hash : script_hashes) {
    script_src += ' ';
    script_src += hash;
  }
  // The command bridge is a script message handler of the web view, not a
  // network endpoint, so the page may connect to nothing at all.
  return "default-src 'self'; "
         "connect-src 'none'; "
         "img-src 'self' data:; "
         "style-src 'self' 'unsafe-inline'; "
         "script-src " + script_src;
}

AppContext app_context() {
  AppContext ctx;
  ctx.product_name = "Corvilex";
  ctx.version = build::kVersionText;
  ctx.identifier = build::kAppId;
  ctx.scheme = "corvilex";
  ctx.origin = "corvilex://app";
  // A development build may show the Vite dev server instead (loopback only).
  if (const std::string_view dev = build::kDevServerUrl; !dev.empty()) ctx.origin = dev;
  ctx.window.label = "main";
  ctx.window.title = "Corvilex — 학급편성";
  ctx.window.width = 1280;
  ctx.window.height = 800;
  ctx.window.min_width = 1024;
  ctx.window.min_height = 700;
  ctx.window.maximized = true;
  ctx.window.centered = true;
  ctx.content_security_policy = build_content_security_policy(embedded_script_hashes());
  ctx.files = embedded_files();
  return ctx;
}

}  // namespace corvilex::host

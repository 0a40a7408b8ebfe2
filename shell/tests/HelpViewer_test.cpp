// The help viewer, offscreen: every topic the program names has its page in the help folder, every word the formula
// compiler knows has its index entry and every link of the pages reaches its page and anchor, pages, contents, index
// and keywords open as addresses of that folder (recorded, no browser starts), F1 in a fractal window and the Help
// menu's page items ask for their pages, a desktop without a program for pages is told in a message, the popup topics come from the built-in file or a file beside the program
// (a damaged one is reported and the built-in topics used), popup texts split into text and index keyword, and
// popups show at the pointer, moved onto its monitor.

#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "formula/language/ClassFileConfiguration.h"
#include "formula/language/Tokenizer.h"
#include "foundation/InitializationManager.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Transform.h"
#include "shell/desktop/DesktopOpener.h"
#include "shell/fractal/FractalForm.h"
#include "shell/help/HelpPopup.h"
#include "shell/help/HelpTopics.h"
#include "shell/help/HelpViewer.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/HelpIndexCheck.h"

namespace zt {
namespace {

std::string ReadFile(const std::string& fileName) {
  QFile file(QString::fromStdString(fileName));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class HelpViewer : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    test::UrlRecorder()->Urls.clear();
  }
  void TearDown() override {
    if (FViewer && FViewer->Popup()) FViewer->Popup()->close();
    FViewer.reset();
    ShellFixture::TearDown();
  }
  // A viewer over the program's help folder and a popup file in a temporary folder, its topics loaded.
  THelpViewer& Viewer(const std::string& popupFile = {}) {
    FViewer = std::make_unique<THelpViewer>(THelpPlaces{ProgramHelpPlaces().HelpFolder, popupFile});
    FViewer->LoadPopups();
    return *FViewer;
  }
  static std::vector<std::string> Urls() {
    std::vector<std::string> urls;
    for (const QUrl& url : test::UrlRecorder()->Urls) urls.push_back(url.toString().toStdString());
    return urls;
  }
  static std::string Page(const std::string& topic) {
    return QUrl::fromLocalFile(QString::fromStdString(ProgramHelpPlaces().HelpFolder + topic)).toString().toStdString();
  }
  std::string PopupFile(const std::vector<std::pair<int, std::string>>& topics) {
    TPopupHelpTopics table;
    for (const auto& [id, text] : topics) table.Add(id, text);
    const std::string file = (FFolder.path() + "/Zt6.pht").toStdString();
    table.SaveToFile(file);
    return file;
  }

  QTemporaryDir FFolder;
  std::unique_ptr<THelpViewer> FViewer;
};

TEST_F(HelpViewer, EveryTopicHasItsPage) {
  for (const char* topic : kHelpTopics) {
    const std::string page = ReadFile(ProgramHelpPlaces().HelpFolder + topic);
    EXPECT_NE(page.find("<h1>"), std::string::npos) << topic;
  }
  // The keywords the built-in popups link to have their entries in the index.
  THelpViewer& viewer = Viewer();
  const std::string index = ReadFile(ProgramHelpPlaces().HelpFolder + kHelpIndexTopic);
  int links = 0;
  for (std::size_t i = 0; i < viewer.Popups().Count(); ++i) {
    if (viewer.Popups().Id(i) == kPopupLinkPatternsTopic) continue;
    std::string text, keyword;
    viewer.GetPopupInfo(viewer.Popups().Id(i), text, keyword);
    if (keyword.empty()) continue;
    ++links;
    EXPECT_NE(index.find("id=\"" + KeywordAnchor(keyword) + "\""), std::string::npos) << keyword;
  }
  EXPECT_GT(links, 0);
}

TEST_F(HelpViewer, EveryWordTheFormulaCompilerKnowsHasItsIndexEntry) {
  std::vector<std::string> words;
  for (int keyword = kwIf; keyword <= kwImport; ++keyword)
    words.emplace_back(KeywordText(static_cast<TKeyword>(keyword)));
  for (int directive = dvDefine; directive <= dvEndIf; ++directive)
    words.emplace_back(DirectiveText(static_cast<TDirective>(directive)));
  for (const std::string& name : TCompilerConfiguration::BuiltInFunctionIdentifiers()) words.push_back(name);
  for (const std::string& name : PredefinedSymbolNames()) words.push_back(name);
  for (const TCompilerConfiguration* configuration :
       {&FormulaConfiguration(), &ColoringConfiguration(cftInside), &ColoringConfiguration(cftOutside),
        &TransformConfiguration(), &ClassFileConfiguration()}) {
    for (const std::string& section : configuration->SectionIdentifiers()) words.push_back(section);
  }
  ASSERT_GT(words.size(), 150u);
  for (const std::string& word : words)
    EXPECT_EQ(test::HelpIndexEntryProblem(ProgramHelpPlaces().HelpFolder, word), "") << word;
}

TEST_F(HelpViewer, EveryLinkOfThePagesReachesItsPageAndAnchor) {
  static const QRegularExpression link("<a href=\"([^\"]+)\"");
  int links = 0;
  for (QDirIterator it(QString::fromStdString(ProgramHelpPlaces().HelpFolder), {"*.html"}, QDir::Files,
                       QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString file = it.next();
    QFile page(file);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString text = QString::fromUtf8(page.readAll());
    const std::string folder = it.fileInfo().absolutePath().toStdString() + "/";
    for (QRegularExpressionMatchIterator match = link.globalMatch(text); match.hasNext(); ++links) {
      std::string target = match.next().captured(1).toStdString();
      // An anchor of the page itself.
      if (target.front() == '#') target = it.fileName().toStdString() + target;
      EXPECT_EQ(test::HelpTopicProblem(folder, target), "") << file.toStdString();
    }
  }
  EXPECT_GT(links, 500);
}

TEST_F(HelpViewer, PagesOpenAsAddressesOfTheHelpFolder) {
  THelpViewer& viewer = Viewer();
  viewer.ShowHelp(kHelpNetworkServersTopic);
  viewer.ShowHelp(std::string(kHelpKeyboardTopic) + "#shortcuts");
  viewer.ShowContents();
  viewer.ShowIndex();
  viewer.SearchKeyword("Color Cycling");
  viewer.ShowHelp("Html/missing/missing.html");
  viewer.Close();
  EXPECT_EQ(Urls(), (std::vector<std::string>{Page(kHelpNetworkServersTopic), Page(kHelpKeyboardTopic) + "#shortcuts",
                                              Page("index.html"), Page("keywords.html"),
                                              Page("keywords.html") + "#color-cycling"}));
  // The shell's help pages are the viewer's while it lives.
  ShowHelpPage(kHelpTutorialsTopic);
  EXPECT_EQ(Urls().back(), Page(kHelpTutorialsTopic));
  FViewer.reset();
  ShowHelpPage("x");
  EXPECT_EQ(FHooks.Calls.back(), "help x");  // the recorder is back
}

TEST_F(HelpViewer, HelpItemsAndF1InAFractalWindowAskForTheirPages) {
  Viewer();
  auto* form = CreateDocumentForm<TFractalForm>();
  form->show();
  Activate(*form);
  QTest::keyClick(form, Qt::Key_F1);
  ASSERT_EQ(Urls(), std::vector<std::string>{Page(kHelpFractalWindowsTopic)});

  const std::pair<const char*, const char*> kItems[] = {
      {"What's &New", kHelpWhatsNewTopic},     {"&Getting Help", kHelpGettingHelpTopic},
      {"&Tutorials", kHelpTutorialsTopic},     {"&Workspace", kHelpWorkspaceTopic},
      {"&Animation", kHelpAnimationTopic},     {"&Keyboard Shortcuts", kHelpKeyboardTopic},
      {"S&upport", kHelpSupportTopic},
  };
  for (const auto& [caption, topic] : kItems) {
    QAction* item = nullptr;
    for (QAction* action : form->findChildren<QAction*>())
      if (action->text() == caption && action->isEnabled()) item = action;
    ASSERT_NE(item, nullptr) << caption;
    item->trigger();
    EXPECT_EQ(Urls().back(), Page(topic)) << caption;
  }
}

// F1 with the program's desktop opener: a fake "xdg-open" first on the PATH records what it was given and ends as
// the real one does on a desktop with no program for HTML pages, or as one that opened the page.
TEST_F(HelpViewer, F1OnADesktopWithoutAProgramForPagesSaysSoWithThePagesPath) {
  const QString bin = FFolder.path() + "/bin";
  const QString record = FFolder.path() + "/opened";
  ASSERT_TRUE(QDir().mkpath(bin));
  const auto opener = [&](int status) {
    QFile script(bin + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n"
                         "[ %2 = 0 ] || echo \"xdg-open: no method available for opening '$1'\" >&2\nexit %2\n")
                     .arg(record)
                     .arg(status)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.toUtf8() + ":" + path);
  Viewer();
  auto* form = CreateDocumentForm<TFractalForm>();
  form->show();
  Activate(*form);
  const std::string page = ProgramHelpPlaces().HelpFolder + kHelpFractalWindowsTopic;
  {
    const TDesktopOpener desktop;
    opener(3);
    QTest::keyClick(form, Qt::Key_F1);
    EXPECT_TRUE(test::WaitFor([&] { return !FWatcher.Texts.empty(); }));
    EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{DesktopOpenFailedMessage(page, 3)});
    EXPECT_NE(FWatcher.Texts.front().find("\"" + page + "\""), std::string::npos);
    EXPECT_EQ(ReadFile(record.toStdString()), Page(kHelpFractalWindowsTopic) + "\n");

    // A page that opens says nothing: of it and a failing one after it, only the second is told.
    FWatcher.Texts.clear();
    const auto opened = [&] { return std::ranges::count(ReadFile(record.toStdString()), '\n'); };
    opener(0);
    QTest::keyClick(form, Qt::Key_F1);
    EXPECT_TRUE(test::WaitFor([&] { return opened() == 2; }));
    opener(4);
    QTest::keyClick(form, Qt::Key_F1);
    EXPECT_TRUE(test::WaitFor([&] { return opened() == 3 && !FWatcher.Texts.empty(); }));
    EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{DesktopOpenFailedMessage(page, 4)});
  }
  qputenv("PATH", path);
  EXPECT_TRUE(Urls().empty());
  // Gone with the opener: the recorder the tests' main put there takes addresses again.
  test::UrlRecorder()->Urls.clear();
  QDesktopServices::setUrlHandler("file", test::UrlRecorder(), "Open");
  QTest::keyClick(form, Qt::Key_F1);
  EXPECT_EQ(Urls(), std::vector<std::string>{Page(kHelpFractalWindowsTopic)});
}

TEST_F(HelpViewer, PopupTextsSplitIntoTextAndKeyword) {
  const std::string patterns = "See '$KEYWORD' in the help index.\r\nNo pattern here\nSee also '$KEYWORD' in the help index.";
  const struct {
    const char* Topic;
    const char* Text;
    const char* Keyword;
  } kCases[] = {
      {"Cycles the colors. \n See also 'color cycling' in the help index.  ", "Cycles the colors.", "color cycling"},
      {"One. Two.\r\nSee 'layers' in the help index.", "One. Two.", "layers"},
      {"No link in the last sentence. See the index.", "No link in the last sentence. See the index.", "untouched"},
      {"See also 'a' in the help index. But then more text.", "See also 'a' in the help index. But then more text.",
       "untouched"},
      {"A period at the very end.", "A period at the very end.", "untouched"},
      {"Ends in a pattern without a gap.See also 'x' in the help index.",
       "Ends in a pattern without a gap.See also 'x' in the help index.", "untouched"},
      {"Case counts. see also 'x' in the help index.", "Case counts. see also 'x' in the help index.", "untouched"},
      {"\t  Only one sentence  \n", "Only one sentence", "untouched"},
      {"Empty keyword. See '' in the help index.", "Empty keyword.", ""},
  };
  std::vector<std::pair<int, std::string>> topics{{kPopupLinkPatternsTopic, patterns}};
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) topics.emplace_back(100 + i, kCases[i].Topic);
  THelpViewer& viewer = Viewer(PopupFile(topics));
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    std::string text, keyword = "untouched";
    viewer.GetPopupInfo(100 + i, text, keyword);
    EXPECT_EQ(text, kCases[i].Text) << i;
    EXPECT_EQ(keyword, kCases[i].Keyword) << i;
  }
  std::string text = "old", keyword = "kept";
  viewer.GetPopupInfo(99, text, keyword);
  EXPECT_EQ(text, "");
  EXPECT_EQ(keyword, "kept");
}

TEST_F(HelpViewer, PopupTopicsLoadAmongTheStartupJobs) {
  InitializationManager().Clear();
  // The built-in file: the two link patterns and the texts of the help contexts.
  FViewer = std::make_unique<THelpViewer>(THelpPlaces{ProgramHelpPlaces().HelpFolder, ""});
  EXPECT_EQ(FViewer->Popups().Count(), 0u);
  InitializationManager().RunJobs();
  EXPECT_EQ(FViewer->Popups().GetTopic(kPopupLinkPatternsTopic),
            "See '$KEYWORD' in the help index.\nSee also '$KEYWORD' in the help index.");
  std::string text, keyword;
  FViewer->GetPopupInfo(4110, text, keyword);
  EXPECT_EQ(keyword, "parameter files");

  // A file beside the program wins.
  FViewer = std::make_unique<THelpViewer>(THelpPlaces{"", PopupFile({{4110, "Our own text"}})});
  InitializationManager().RunJobs();
  EXPECT_EQ(FViewer->Popups().GetTopic(4110), "Our own text");

  // A damaged one is named in a warning, and the built-in topics serve instead.
  QFile damaged(FFolder.path() + "/Zt6.pht");
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write(QByteArray("ZTPH\x02\0\0\0\0\0\0\0", 12));
  damaged.close();
  FViewer = std::make_unique<THelpViewer>(THelpPlaces{"", damaged.fileName().toStdString()});
  InitializationManager().RunJobs();
  ASSERT_EQ(FWatcher.Texts.size(), 1u);
  EXPECT_EQ(FWatcher.Texts[0], damaged.fileName().toStdString() + ":\nInvalid popup help file.");
  EXPECT_NE(FViewer->Popups().GetTopic(4110), "");

  // A viewer gone before the jobs run is not called.
  FViewer.reset();
  InitializationManager().RunJobs();
}

TEST_F(HelpViewer, PopupsShowTheirTextAtThePointer) {
  THelpViewer& viewer = Viewer(PopupFile({{4106, "Context text"}}));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QCursor::setPos(screen.center());
  viewer.ShowContextPopup(4106, {});
  THelpPopup* popup = viewer.Popup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(test::WaitFor([&] { return popup->isVisible(); }));
  EXPECT_EQ(popup->Text(), "Context text");
  EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(popup->geometry().top(), screen.center().y());
  EXPECT_NEAR(popup->geometry().center().x(), screen.center().x(), 1);
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_TRUE(test::WaitFor([&] { return !popup->isVisible(); }));

  // Texts of the controls, and a long one wraps; nothing shows for a context without a topic.
  const std::string text(60, 'w');
  viewer.ShowTextPopup(text + " " + text + " " + text, {});
  ASSERT_TRUE(test::WaitFor([&] { return popup->isVisible(); }));
  EXPECT_LE(popup->width(), kPopupMaxTextWidth + kPopupMarginLeft + kPopupMarginRight);
  popup->close();
  viewer.ShowContextPopup(77, {});
  EXPECT_FALSE(popup->isVisible());

  // On the monitor's edge the popup ends at that edge.
  for (const QScreen* each : QGuiApplication::screens()) {
    const QRect bounds = each->geometry();
    QCursor::setPos(bounds.right() - 2, bounds.bottom() - 2);
    viewer.ShowTextPopup("At the edge", {});
    ASSERT_TRUE(test::WaitFor([&] { return popup->isVisible(); }));
    EXPECT_EQ(popup->geometry().right(), bounds.right());
    EXPECT_EQ(popup->geometry().bottom(), bounds.bottom());
    popup->close();
  }
}

TEST(HelpPopupPlacement, PopupsMoveOntoThePointersMonitor) {
  // The two-screen configuration of the offscreen tests.
  const std::vector<QRect> monitors = {{0, 0, 1600, 1000}, {1600, 0, 1280, 1024}};
  const struct {
    QRect Popup;
    QPoint Pointer;
    QRect Expected;
  } kCases[] = {
      {{1500, 100, 200, 50}, {1590, 100}, {1400, 100, 200, 50}},   // over the right edge of the left monitor
      {{1550, 100, 200, 50}, {1650, 100}, {1600, 100, 200, 50}},   // over the left edge of the right monitor
      {{2800, 990, 200, 50}, {2870, 1000}, {2680, 974, 200, 50}},  // right and bottom of the right monitor
      {{-50, -20, 200, 50}, {10, 5}, {0, 0, 200, 50}},             // left and top
      {{100, 980, 200, 50}, {200, 990}, {100, 950, 200, 50}},      // bottom
      {{300, 300, 200, 50}, {400, 300}, {300, 300, 200, 50}},      // inside: where it is
      {{3000, 100, 200, 50}, {3100, 100}, {2680, 100, 200, 50}},   // off every monitor: the last one
  };
  for (const auto& c : kCases)
    EXPECT_EQ(FitPopupToMonitor(c.Popup, c.Pointer, monitors), c.Expected) << c.Pointer.x() << "," << c.Pointer.y();
  EXPECT_EQ(FitPopupToMonitor({-5, 0, 10, 10}, {0, 0}, {}), QRect(-5, 0, 10, 10));
}

}  // namespace
}  // namespace zt

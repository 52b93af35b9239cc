// The peer of the installer in the start-up benchmark: the least a Qt Widgets program does to put
// a window of the installer's size with a line of text on the screen (text needs the fonts, as the
// installer's first page does).
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QLabel window("Installer");
  window.setWindowTitle("Installer");
  window.resize(640, 480);
  window.show();
  return QApplication::exec();
}
